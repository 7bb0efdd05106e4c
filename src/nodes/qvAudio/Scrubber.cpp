/*
 * Drives audio output ports from a RingSound on a dedicated thread, started in the constructor and
 * ended in the destructor. Callers change state only through SendCommand: under fCommandLock they
 * set fCommand (with fNewSpeed or fNewFilePos), post the eventfd and block on a semaphore until
 * AudioProcess has run DoCommand, so one command is in flight at a time. While playing, the thread
 * renders a block of fNFrames frames, writes it to every open port as each becomes ready, then
 * renders the next. Files with more channels than a port takes are split across ports that
 * SyncPorts and CheckSync keep frame-aligned.
 */
#include <nodes/qvAudio/Scrubber.h>

#include <nodes/qvAudio/RingSound.h>
#include <qvDebug.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// Codes placed in fCommand for the audio thread; DoCommand reports and ignores any other value.
enum {
    kNoCommand = 0,
    kStop = 1,
    kStart = 2,
    kSpeed = 5,
    kPosition = 6,
    kQuit = -1 // internal: the audio thread ends (destruction)
};

// Beyond this the engine has no ports for a file.
const int kMaxChannels = Scrubber::kMaxPorts * Scrubber::kChannelsPerPortMax;

} // namespace

// Every port slot defaults to the default output device; the thread is spawned last, once all
// fields are set.
Scrubber::Scrubber()
    : pSound(new RingSound(4, 4)), fCommandReadySema(-1), fCommand(0), fCurrentSpeed(0.0),
      fCurrentIORateRatio(1.0), fNewSpeed(0.0), fNewFilePos(0), bPlaying(false), fNFrames(0),
      pFrames(nullptr), tmpbuf(nullptr), fOutputPortName("Output Port"), fQueueSize(0.1),
      fQueueFillSize(0.5), fChannels(0), fChannelsPerPort(0), fNPorts(1), fSampleRate(0.0),
      fFrameCount(0), fQueueFrames(0), fBlockFrames(0), fOpenPorts(0), fFillPoint(0),
      fRequestedOutputRate(0.0), fCommandCount(0)
{
    for (int i = 0; i < kMaxPorts; ++i) {
        fOutputPort[i] = nullptr;
        offset[i] = 0;
        device[i] = AL_DEFAULT_OUTPUT;
    }
    SpawnAudioProcess();
}

Scrubber::~Scrubber()
{
    // The stop closes ports and frees blocks on the audio thread; kQuit then makes AudioProcess
    // return so the join completes.
    if (fAudioThread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(fCommandLock);
            if (bPlaying)
                SendCommand(kStop);
            SendCommand(kQuit);
        }
        fAudioThread.join();
    }
    ClosePorts();
    std::free(pFrames);
    std::free(tmpbuf);
    delete pSound;
    // A non-negative eventfd means the semaphore was initialized as well; the failure path in
    // SpawnAudioProcess resets it to -1.
    if (fCommandReadySema >= 0) {
        ::close(fCommandReadySema);
        sem_destroy(&fCommandCompletedSema);
    }
}

// Without the thread SendCommand does nothing and the Scrubber stays silent.
bool Scrubber::SpawnAudioProcess()
{
    // Semaphore mode: each command posted is one count, however many wait.
    fCommandReadySema = eventfd(0, EFD_CLOEXEC | EFD_SEMAPHORE);
    if (!QV_TRY(fCommandReadySema >= 0))
        return false;
    if (!QV_TRY(sem_init(&fCommandCompletedSema, 0, 0) == 0)) {
        ::close(fCommandReadySema);
        fCommandReadySema = -1;
        return false;
    }
    try {
        fAudioThread = std::thread(&Scrubber::sAudioProcess, this);
    } catch (const std::system_error &e) {
        errno = e.code().value();
        QV_REPORT_CHECK("fAudioThread = std::thread(&Scrubber::sAudioProcess, this)");
        return false;
    }
    return true;
}

// Thread entry: runs AudioProcess on the object passed in.
void *Scrubber::sAudioProcess(void *self)
{
    ((Scrubber *)self)->AudioProcess();
    return nullptr;
}

void Scrubber::SendCommand(int command)
{
    // Without an audio thread nothing carries commands out.
    if (!fAudioThread.joinable())
        return;
    // fCommand is written before the post and read by the audio thread after taking it; the caller
    // then waits for DoCommand's completion post, so the value is not overwritten while in use.
    // Interrupted writes and waits are retried.
    fCommand = command;
    uint64_t one = 1;
    while (::write(fCommandReadySema, &one, sizeof one) < 0 && errno == EINTR) {
    }
    while (sem_wait(&fCommandCompletedSema) != 0 && errno == EINTR) {
    }
}

int Scrubber::DoCommand()
{
    uint64_t count = 0;
    // In semaphore mode the read takes exactly one count, so each posted command is consumed once.
    while (::read(fCommandReadySema, &count, sizeof count) < 0 && errno == EINTR) {
    }
    const int command = fCommand;
    switch (command) {
    case kNoCommand:
        std::fprintf(stderr, " Oops! No command.\n");
        break;
    case kStop:
        StopPlaying();
        break;
    case kStart:
        StartPlaying();
        break;
    case kSpeed:
        // At speed 0 AudioProcess stops calling GetFrames and keeps writing pFrames as is; copying
        // the last frame over the block makes the device hold a steady value.
        if (fNewSpeed == 0.0 && pFrames != nullptr && fNFrames > 0) {
            // Hold the last output value instead of repeating the block.
            const int channels = fChannels;
            const float *last = pFrames + (size_t)(fNFrames - 1) * channels;
            for (long f = 0; f < fNFrames - 1; ++f)
                std::memcpy(pFrames + (size_t)f * channels, last, sizeof(float) * channels);
        }
        fCurrentSpeed = fNewSpeed;
        break;
    case kPosition:
        // A jump can leave split ports out of step, so they are realigned at once.
        pSound->SetFilePosition(fNewFilePos);
        SyncPorts();
        break;
    case kQuit:
        break;
    default:
        std::fprintf(stderr, " Ignoring unknown command: \"%d\".\n", command);
        break;
    }
    // The completion post releases the caller blocked in SendCommand.
    ++fCommandCount;
    sem_post(&fCommandCompletedSema);
    return command;
}

bool Scrubber::StartPlaying()
{
    bPlaying = true;
    // Example: 48000 Hz with the defaults 0.1 s and 0.5 gives 2400-frame blocks, half of the
    // 4800-frame port queue.
    fNFrames = (long)std::floor(fSampleRate * fQueueSize * fQueueFillSize);
    int open = 0;
    for (int i = 0; i < fNPorts; ++i)
        if (fOutputPort[i] != nullptr)
            ++open;
    const int channels = fChannels;
    // bPlaying stays set, so AudioProcess takes its idle branch; fBlockFrames still records the
    // block size.
    if (open == 0 || fNFrames <= 0 || channels <= 0) {
        fBlockFrames = fNFrames;
        return true; // nothing to play into: the thread waits for commands
    }
    pFrames = (float *)std::calloc((size_t)fNFrames * channels, sizeof(float));
    // tmpbuf holds one port's share of a block for the channel split in WriteFrames.
    tmpbuf = (float *)std::calloc((size_t)fNFrames * fChannelsPerPort, sizeof(float));
    if (!QV_TRY(pFrames != nullptr && tmpbuf != nullptr)) {
        GiveUpPlaying();
        return false;
    }
    // A port whose queue is shorter than a block is ready when its queue
    // has room for what it holds; the write then waits for the rest.
    fFillPoint = fNFrames;
    for (int i = 0; i < fNPorts; ++i) {
        ALconfig config = fOutputPort[i] != nullptr ? alGetConfig(fOutputPort[i]) : nullptr;
        if (config != nullptr) {
            fFillPoint = (long)std::min<long long>(fFillPoint, alGetQueueSize(config));
            alFreeConfig(config);
        }
    }
    fOpenPorts = open;
    fBlockFrames = fNFrames;
    SyncPorts();
    return true;
}

void Scrubber::StopPlaying()
{
    // Ports are closed here, so a later kStart plays only after ReinitSound has opened new ones.
    bPlaying = false;
    for (int i = 0; i < fNPorts; ++i)
        if (fOutputPort[i] != nullptr) {
            QV_AL_TRY(alClosePort(fOutputPort[i]));
            fOutputPort[i] = nullptr;
        }
    std::free(pFrames);
    std::free(tmpbuf);
    pFrames = tmpbuf = nullptr;
    fNFrames = 0;
    fOpenPorts = 0;
    fBlockFrames = 0;
}

void Scrubber::GiveUpPlaying()
{
    std::fprintf(stderr, "Scrubber: the audio device failed; playback stopped.\n");
    StopPlaying();
}

void Scrubber::AudioProcess()
{
    // Raised priority where the system grants it.
    struct sched_param param;
    // If the request is refused the thread keeps its normal priority; the result is not checked.
    std::memset(&param, 0, sizeof param);
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);

    struct pollfd fds[1 + kMaxPorts];
    int portOf[1 + kMaxPorts];
    // taken[i] marks ports that already hold the current block; they stay out of the poll until
    // every open port has it.
    bool taken[kMaxPorts] = {false, false, false, false};
    bool needNew = true;

    for (;;) {
        fds[0].fd = fCommandReadySema;
        fds[0].events = POLLIN;
        fds[0].revents = 0;

        if (!bPlaying || fOpenPorts == 0 || pFrames == nullptr) {
            // Idle, or nothing to play into: wait for commands alone and
            // touch nothing a caller may be changing.
            if (poll(fds, 1, -1) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int command = DoCommand();
                if (command == kQuit)
                    return;
                // A start begins with a fresh block for every port.
                if (command == kStart) {
                    needNew = true;
                    std::fill(taken, taken + kMaxPorts, false);
                }
            }
            continue;
        }

        const int ports = fNPorts;
        int n = 1;
        bool failed = false;
        // The fill point makes a port's descriptor readable once its queue has room for fFillPoint
        // frames.
        for (int i = 0; i < ports && !failed; ++i) {
            if (fOutputPort[i] == nullptr || taken[i])
                continue;
            failed = !QV_AL_TRY(alSetFillPoint(fOutputPort[i], fFillPoint));
            fds[n].fd = alGetFD(fOutputPort[i]);
            fds[n].events = POLLIN;
            fds[n].revents = 0;
            portOf[n] = i;
            ++n;
        }
        if (failed) {
            GiveUpPlaying();
            continue;
        }
        // Waits for a command or for any port still needing the block; an interrupted poll retries
        // the whole round.
        if (poll(fds, (nfds_t)n, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int command = DoCommand();
            if (command == kQuit)
                return;
            // After a stop the ports are gone; the next round goes idle.
            if (command == kStop)
                continue;
        }
        if (!bPlaying || pFrames == nullptr)
            continue;
        if (needNew) {
            // Rendering at speed * fCurrentIORateRatio keeps the file at its own rate on a device
            // running at another: a 44100 Hz file on a 48000 Hz device advances 0.91875 file
            // frames per output frame.
            const double speed = fCurrentSpeed;
            if (speed != 0.0)
                pSound->GetFrames(pFrames, (int)fNFrames, (float)(speed * fCurrentIORateRatio));
            // Checked once per block, before any port gets it, so drift between split ports is
            // caught each block.
            CheckSync();
            needNew = false;
        }
        for (int e = 1; e < n && !failed; ++e) {
            // Error and hang-up count as ready too; WriteFrames then reports the failure.
            if (!(fds[e].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            const int k = portOf[e];
            failed = !WriteFrames(k, pFrames, (int)fNFrames);
            taken[k] = true;
        }
        if (failed) {
            GiveUpPlaying();
            continue;
        }
        // The next block is rendered only when every open port holds this one, which keeps split
        // ports on the same frames.
        bool all = true;
        for (int i = 0; i < ports; ++i)
            if (fOutputPort[i] != nullptr && !taken[i])
                all = false;
        if (all) {
            std::fill(taken, taken + kMaxPorts, false);
            needNew = true;
        }
    }
}

// With one port the block goes out interleaved as is; with several, port i gets fChannelsPerPort
// channels starting at i * fChannelsPerPort. Example: 8 channels on 2 ports of 4 send channels 4
// to 7 of each frame to port 1.
bool Scrubber::WriteFrames(int port, float *frames, int n)
{
    if (fOutputPort[port] == nullptr)
        return true;
    if (fNPorts == 1)
        return QV_AL_TRY(alWriteFrames(fOutputPort[port], frames, n));
    const int channels = fChannels;
    const int first = port * fChannelsPerPort;
    for (int f = 0; f < n; ++f)
        std::memcpy(tmpbuf + (size_t)f * fChannelsPerPort,
                    frames + (size_t)f * channels + first, sizeof(float) * fChannelsPerPort);
    return QV_AL_TRY(alWriteFrames(fOutputPort[port], tmpbuf, n));
}

int Scrubber::GetOpenPortCount() { return fOpenPorts; }

// Closes every slot, not only the first fNPorts, without the error check StopPlaying uses.
void Scrubber::ClosePorts()
{
    for (int i = 0; i < kMaxPorts; ++i)
        if (fOutputPort[i] != nullptr) {
            alClosePort(fOutputPort[i]);
            fOutputPort[i] = nullptr;
        }
}

// Resets only the file's description; ports are closed by ClosePorts or StopPlaying.
void Scrubber::Unload()
{
    fSampleRate = 0.0;
    fChannels = 0;
    fChannelsPerPort = 0;
    fNPorts = 1;
    fQueueFrames = 0;
    fFrameCount = 0;
}

// Returns 1 if the file plays, else 0. Every path ends with kStart; on failure StartPlaying finds
// no open port and the thread idles until the next ReinitSound.
int Scrubber::ReinitSound(const char *name)
{
    std::lock_guard<std::mutex> hold(fCommandLock);
    if (bPlaying)
        SendCommand(kStop);
    // The audio thread is idle now: the ports and the description are ours.
    Unload();

    if (!pSound->Initialize(name)) {
        // Nothing to play: the audio thread waits for commands alone.
        SendCommand(kStart);
        return 0;
    }
    const double rate = pSound->GetSampleRate();
    const int channels = pSound->GetChannels();
    if (channels > kMaxChannels) {
        std::fprintf(stderr, "\"%s\": %d channels are more than %d ports of %d; not played.\n",
                     name, channels, kMaxPorts, kChannelsPerPortMax);
        SendCommand(kStart);
        return 0;
    }
    // A block of less than one frame cannot be played; with the defaults the rate must reach 20
    // Hz.
    if (std::floor(fQueueSize * rate * fQueueFillSize) < 1.0) {
        std::fprintf(stderr, "\"%s\": a rate of %g Hz is too low to play; not played.\n", name,
                     rate);
        SendCommand(kStart);
        return 0;
    }

    int ports = 1;
    fChannelsPerPort = channels;
    // Splitting needs an equal share per port; otherwise all channels go to one port and the
    // device decides whether it takes them.
    if (channels > kChannelsPerPortMax && channels % kChannelsPerPortMax == 0) {
        ports = channels / kChannelsPerPortMax;
        fChannelsPerPort = kChannelsPerPortMax;
        std::printf("setting up %d ports\n", ports);
        std::fflush(stdout);
    }
    ALconfig aconfig = alNewConfig();
    // 32-bit float samples with full scale 1.0, as RingSound produces; the queue holds fQueueSize
    // seconds of frames.
    bool ok = QV_AL_TRY(alSetChannels(aconfig, fChannelsPerPort)) &&
              QV_AL_TRY(alSetSampFmt(aconfig, 32)) && QV_AL_TRY(alSetFloatMax(aconfig, 1.0f)) &&
              QV_AL_TRY(alSetQueueSize(aconfig, floor(fQueueSize * rate)));
    ALpv pv;
    std::memset(&pv, 0, sizeof pv);
    for (int i = 0; ok && i < ports; ++i) {
        pv.param = AL_RATE;
        pv.value.ll = alDoubleToFixed(rate);
        ok = QV_AL_TRY(alSetParams(device[i], &pv, 1)) &&
             QV_AL_TRY(alSetDevice(aconfig, device[i]));
        if (!ok)
            break;
        // A port that fails to open is only reported: ok stays true, and StartPlaying and
        // WriteFrames skip its null slot.
        fOutputPort[i] = alOpenPort(fOutputPortName, "w", aconfig);
        if (fOutputPort[i] == nullptr)
            std::fprintf(stderr, "error opening port: %s\n", alGetErrorString(errno));
    }
    alFreeConfig(aconfig);
    if (ok) {
        fSampleRate = rate;
        fChannels = channels;
        fNPorts = ports;
        fFrameCount = pSound->GetFrameCount();
        fQueueFrames = (long)std::floor(fQueueSize * rate);
        // Recorded so a later SetOutputRate for the same rate is not sent again.
        fRequestedOutputRate = rate;
        // The device may run at a rate other than the one asked for; ReadRateBack adapts the ratio
        // to it.
        ok = ReadRateBack() == 0;
    }
    if (!ok) {
        std::fprintf(stderr, "\"%s\": the audio device does not take it; not played.\n", name);
        ClosePorts();
        Unload();
        SendCommand(kStart);
        return 0;
    }
    SendCommand(kStart);
    return 1;
}

int Scrubber::ReadRateBack()
{
    // Nothing loaded: there is no ratio to compute.
    if (fSampleRate <= 0.0)
        return 0;
    ALpv pv;
    std::memset(&pv, 0, sizeof pv);
    pv.param = AL_RATE;
    const int i = 0; // all ports share one device resource
    if (!QV_AL_TRY(alGetParams(device[i], &pv, 1)))
        return -1;
    const double rate = alFixedToDouble(pv.value.ll);
    // The ratio is file rate over device rate; a device reporting no positive rate leaves the
    // previous ratio.
    if (rate > 0.0)
        fCurrentIORateRatio = fSampleRate / rate;
    return 0;
}

int Scrubber::SetSpeed(double speed)
{
    // An unchanged speed sends no command; qvAudio calls this on every render.
    if (speed == fCurrentSpeed)
        return 0;
    std::lock_guard<std::mutex> hold(fCommandLock);
    fNewSpeed = speed;
    SendCommand(kSpeed);
    return 1;
}

int Scrubber::SetFilePos(long frame)
{
    // Compared with the position published by the last rendered block.
    if (frame == GetFilePos())
        return 0;
    std::lock_guard<std::mutex> hold(fCommandLock);
    fNewFilePos = frame;
    SendCommand(kPosition);
    return 1;
}

int Scrubber::SetFileTime(double seconds)
{
    const double rate = fSampleRate;
    if (!std::isfinite(seconds) || rate <= 0.0)
        return 0;
    double frames = seconds * rate;
    const long count = fFrameCount;
    // Far beyond the file the loop's place is what counts.
    if (std::fabs(frames) > 1e15 && count > 0)
        frames = std::fmod(frames, (double)count);
    return SetFilePos((long)frames);
}

long Scrubber::GetFilePos() { return pSound->GetFilePosition(); }

double Scrubber::GetFileTime()
{
    const double rate = fSampleRate;
    // Seconds from the published frame; 0 when nothing is loaded.
    return rate > 0.0 ? (double)GetFilePos() / rate : 0.0;
}

int Scrubber::SetOutputRate(double r)
{
    std::lock_guard<std::mutex> hold(fCommandLock);
    // Zero, negative, NaN or infinite rates are refused, as is any rate while nothing is loaded.
    if (fSampleRate <= 0.0 || !(r > 0.0) || !std::isfinite(r))
        return 0;
    // Already running at it, or already asked for it (a device that runs
    // at a rate of its own, or refused it, is not asked again and again).
    if (r == fSampleRate / fCurrentIORateRatio || r == fRequestedOutputRate)
        return 0;
    fRequestedOutputRate = r;
    ALpv pv;
    std::memset(&pv, 0, sizeof pv);
    // Each port's device gets the same rate; a failure stops at that port and returns -1.
    for (int i = 0; i < fNPorts; ++i) {
        pv.param = AL_RATE;
        pv.value.ll = alDoubleToFixed(r);
        if (!QV_AL_TRY(alSetParams(device[i], &pv, 1)))
            return -1;
    }
    return ReadRateBack() == 0 ? 1 : -1;
}

int Scrubber::SetIORateRatio(double r)
{
    if (!(r > 0.0) || !std::isfinite(r)) {
        QV_WARNING("SetIORateRatio(): ratio " << r << " is not a positive number; ignored.");
        return 0;
    }
    if (r == GetIORateRatio())
        return 0;
    // Asks the device for fSampleRate * r frames per second: 88200 Hz for a 44100 Hz file and r =
    // 2.
    return SetOutputRate(fSampleRate * r);
}

// Aligns split ports: port 0 is padded with 100 silent frames, offset[i] becomes port i's frame
// counter minus port 0's at the same instant, then lagging ports get silent frames until all
// normalized counters agree.
void Scrubber::SyncPorts()
{
    const int ports = fNPorts;
    if (ports == 1 || fOpenPorts == 0)
        return;
    for (int i = 0; i < ports; ++i)
        if (fOutputPort[i] == nullptr)
            return; // a port that did not open is not played
    const double rate = fSampleRate / fCurrentIORateRatio;
    const double nsPerFrame = 1e9 / rate;
    stamp_t msc[kMaxPorts], ust[kMaxPorts];
    alZeroFrames(fOutputPort[0], 100);
    for (int i = 0; i < ports; ++i)
        if (!QV_AL_TRY(alGetFrameTime(fOutputPort[i], &msc[i], &ust[i])))
            return;
    offset[0] = 0;
    for (int i = 1; i < ports; ++i)
        offset[i] = msc[i] + (long long)((double)(ust[0] - ust[i]) / nsPerFrame) - msc[0];
    // At most 100 rounds, ending early once no port needed padding.
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < ports; ++i)
            if (!QV_AL_TRY(alGetFrameNumber(fOutputPort[i], &msc[i])))
                return;
        // target is the furthest normalized count: msc0 1100 and msc1 1590 with offset 502 put
        // port 1 at 1088, so it gets 12 zero frames.
        long long target = msc[0];
        for (int i = 1; i < ports; ++i)
            target = std::max(target, msc[i] - offset[i]);
        bool any = false;
        for (int i = 0; i < ports; ++i) {
            long long at = msc[i] - offset[i];
            if (at < target) {
                alZeroFrames(fOutputPort[i], (int)(target - at));
                any = true;
            }
        }
        if (!any)
            break;
    }
}

// Any normalized count that differs from port 0's triggers a full SyncPorts.
void Scrubber::CheckSync()
{
    const int ports = fNPorts;
    if (ports == 1)
        return;
    stamp_t msc[kMaxPorts];
    for (int i = 0; i < ports; ++i) {
        if (fOutputPort[i] == nullptr)
            return;
        if (!QV_AL_TRY(alGetFrameNumber(fOutputPort[i], &msc[i])))
            return;
    }
    for (int i = 1; i < ports; ++i)
        if (msc[i] - offset[i] != msc[0]) {
            SyncPorts();
            return;
        }
}
