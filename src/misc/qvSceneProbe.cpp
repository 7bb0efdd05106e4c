/*
 * Runs a caller-supplied read function in a forked child under limits on processor time, address
 * space and core size, so that a crash, hang or runaway allocation ends only the child. In run the
 * parent forks; runChild resets signals, silences output, lowers limits and exits with a
 * ChildStatus code. The parent then polls waitpid with growing pauses until the child ends or the
 * wall-clock deadline passes. It maps the exit status or signal to an outcome and message. Only
 * the exit code comes back; the probing flag is set in the child alone, for inProgress.
 */
#include <misc/qvSceneProbe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Set in the child only, before it reads.
volatile sig_atomic_t probing = 0;

// run maps any exit code other than these to CRASHED.
enum ChildStatus { kRead = 0, kReadFailed = 3, kOutOfMemory = 4, kException = 5 };

// The address space the process holds now, in bytes.
size_t currentAddressSpace()
{
    // The first statm field is the total size in pages; 0 on any failure, which leaves the child
    // limit at limits.memory alone.
    size_t pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * (size_t)sysconf(_SC_PAGESIZE);
}

void lowerLimit(int resource, rlim_t soft, rlim_t hard)
{
    struct rlimit now;
    if (getrlimit(resource, &now) != 0)
        return;
    struct rlimit wanted;
    // Never raises a limit: existing soft 100 and hard unlimited, asked 5 and 6, give soft 5, hard
    // 6. A failing setrlimit is ignored.
    wanted.rlim_max = now.rlim_max == RLIM_INFINITY ? hard : std::min(now.rlim_max, hard);
    wanted.rlim_cur = std::min(soft, wanted.rlim_max);
    if (now.rlim_cur != RLIM_INFINITY)
        wanted.rlim_cur = std::min(wanted.rlim_cur, now.rlim_cur);
    setrlimit(resource, &wanted);
}

[[noreturn]] void runChild(bool (*read)(void *), void *data, const qvSceneProbe::Limits &limits,
                           size_t inherited)
{
    probing = 1;
    // Default dispositions: a crash ends the child at once, and none of
    // the program's handlers (which may write to its event loop) runs.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            std::signal(sig, SIG_DFL);
    // The mask survives fork; unblocking lets SIGXCPU and fatal signals act at once.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The parent reads the file again and shows the reader's messages.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    lowerLimit(RLIMIT_CORE, 0, 0);
    // Whole seconds rounded up, at least 1: 2.3 gives 3. SIGXCPU comes at the soft limit; the hard
    // limit is one second above it.
    const rlim_t seconds = (rlim_t)std::max(1.0, limits.seconds + 0.999);
    lowerLimit(RLIMIT_CPU, seconds, seconds + 1);
    // Relative to what the child inherits, so that it holds in the
    // sanitizer builds too, whose shadow memory is reserved already.
    const rlim_t space = (rlim_t)(inherited + limits.memory);
    // With 300 MB inherited and 512 MB allowed, the limit is 812 MB.
    lowerLimit(RLIMIT_AS, space, space);
    // The reader catches exceptions of its own accord: a failed
    // allocation ends the child before it can.
    std::set_new_handler([] { _exit(kOutOfMemory); });
    int status = kReadFailed;
    try {
        status = read(data) ? kRead : kReadFailed;
    } catch (const std::bad_alloc &) {
        status = kOutOfMemory;
    } catch (...) {
        status = kException;
    }
    // _exit skips atexit handlers and the flushing of stdio buffers copied from the parent.
    _exit(status);
}

std::string describeSignal(int sig)
{
    // strsignal may give null; then only the number is shown.
    const char *name = strsignal(sig);
    return "signal " + std::to_string(sig) + (name != nullptr ? std::string(", ") + name : std::string());
}

std::string secondsText(double seconds)
{
    char text[32];
    // %g prints 2.5 as "2.5" and 10 as "10".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

bool qvSceneProbe::inProgress()
{
    return probing != 0;
}

qvSceneProbe::Result qvSceneProbe::run(bool (*read)(void *), void *data, const Limits &limits)
{
    Result result;
    // The child is waited for here: with SIGCHLD ignored it would be
    // reaped unseen.
    struct sigaction defaultAction, oldAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    // Each return path below puts the old disposition back.
    sigaction(SIGCHLD, &defaultAction, &oldAction);

    // Measured before fork, since the child's address-space limit is relative to it.
    const size_t inherited = currentAddressSpace();
    const pid_t pid = fork();
    if (pid == 0)
        runChild(read, data, limits, inherited);
    if (pid < 0) {
        result.outcome = NOT_RUN;
        result.text = std::string("no probe read could start (fork: ") + std::strerror(errno) + ")";
        sigaction(SIGCHLD, &oldAction, nullptr);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.waitSeconds));
    std::chrono::milliseconds pause(1);
    int status = 0;
    bool killed = false;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        // Interrupted waits retry; any other failure kills the child and reports NOT_RUN.
        if (done < 0 && errno != EINTR) {
            result.outcome = NOT_RUN;
            result.text = std::string("the probe read was lost (waitpid: ") + std::strerror(errno) + ")";
            kill(pid, SIGKILL);
            sigaction(SIGCHLD, &oldAction, nullptr);
            return result;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, retrying on interruption, so none is left behind.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            killed = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        // The pause doubles from 1 ms up to 20 ms: 1, 2, 4, 8, 16, 20, 20.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    sigaction(SIGCHLD, &oldAction, nullptr);

    if (killed) {
        result.outcome = TIMED_OUT;
        result.text = "the scene reader did not finish within " + secondsText(limits.waitSeconds) + " s";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        result.outcome = TIMED_OUT;
        result.text = "the scene reader did not finish within " + secondsText(limits.seconds) +
                      " s of processor time";
    } else if (WIFSIGNALED(status)) {
        result.outcome = CRASHED;
        result.text = "the scene reader fails on it (" + describeSignal(WTERMSIG(status)) + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kRead) {
        result.outcome = READ;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kReadFailed) {
        result.outcome = READ_FAILED;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemory) {
        result.outcome = OUT_OF_MEMORY;
        // Shifting by 20 gives MB: 536870912 bytes show as 512.
        result.text = "the scene reader needs more than the " + std::to_string(limits.memory >> 20) +
                      " MB of memory it may use";
    } else {
        // Any other exit code, such as kException (5), is reported with its number.
        result.outcome = CRASHED;
        result.text = "the scene reader fails on it (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}
