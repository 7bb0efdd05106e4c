// Plays one sound file on the audio device at a speed and from a position
// that change at any moment: forward, backward, slow, fast or standing
// still. An audio thread of its own keeps the device queue filled; every
// change is a command that the audio thread carries out while the caller
// waits. Files of more than 8 channels (in multiples of 8) play over
// several ports of 8 channels whose frame counters are kept aligned.
//
// Threads: every public operation may be called from any thread. One lock
// (fCommandLock) serialises the callers: a command exchange, a file load
// and a rate change each hold it from start to end, so two callers never
// interleave. The audio thread alone computes and writes blocks, moves the
// reader and changes the ports while playing; a caller changes the ports
// and the loaded file's description only under the lock while the audio
// thread is idle (after the stop command). The speed, the rate ratio, the
// description and the reader's position are atomics that the getters read
// without the lock.
#ifndef QV_SCRUBBER_H
#define QV_SCRUBBER_H

#include <audio/audio.h>

#include <atomic>
#include <mutex>
#include <semaphore.h>
#include <thread>

class RingSound;

class Scrubber {
  public:
    Scrubber();
    // Stops playback and ends the audio thread before the object goes.
    ~Scrubber();

    // Loads a file and plays it at the current speed; 1 on success, 0 when
    // the file cannot be played (reported; nothing plays then).
    int ReinitSound(const char *name);
    double GetSpeed() { return fCurrentSpeed; }
    int SetSpeed(double speed);
    int SetFilePos(long frame);
    int SetFileTime(double seconds);
    long GetFilePos();
    double GetFileTime();
    // 0 when nothing had to change, 1 when the rate changed, -1 when the
    // device refused it (reported once; the rate in force stays).
    int SetOutputRate(double rate);
    int SetIORateRatio(double ratio);

    // Of the loaded file and the playback in force.
    // The device's output rate over the file's rate, as SetIORateRatio
    // takes it.
    double GetIORateRatio() { return 1.0 / fCurrentIORateRatio; }
    double GetSampleRate() { return fSampleRate; }
    long GetFrameCount() { return fSampleRate > 0.0 ? fFrameCount.load() : 0; }
    int GetChannels() { return fChannels; }
    long GetBlockFrames() { return fBlockFrames; }
    long GetQueueFrames() { return fQueueFrames; }
    int GetPortCount() { return fNPorts; }
    int GetOpenPortCount();
    bool IsPlaying() { return bPlaying; }
    // Commands carried out so far.
    long GetCommandCount() { return fCommandCount; }

    static const int kMaxPorts = 4;
    static const int kChannelsPerPortMax = 8;

  private:
    Scrubber(const Scrubber &) = delete;
    Scrubber &operator=(const Scrubber &) = delete;

    static void *sAudioProcess(void *self);
    void AudioProcess();
    bool SpawnAudioProcess();
    // With fCommandLock held.
    void SendCommand(int command);
    void ClosePorts();
    void Unload();
    int ReadRateBack();
    // Audio thread.
    int DoCommand();
    bool StartPlaying();
    void StopPlaying();
    void GiveUpPlaying();
    bool WriteFrames(int port, float *frames, int n);
    void SyncPorts();
    void CheckSync();

    RingSound *pSound;
    int fCommandReadySema;  // eventfd (semaphore mode): one count per command
    sem_t fCommandCompletedSema;
    std::mutex fCommandLock;
    int fCommand;
    std::atomic<double> fCurrentSpeed;
    std::atomic<double> fCurrentIORateRatio; // file rate over device rate
    double fNewSpeed;
    long fNewFilePos;
    std::atomic<bool> bPlaying;
    long fNFrames;
    float *pFrames;
    float *tmpbuf;
    ALport fOutputPort[kMaxPorts];
    long long offset[kMaxPorts];
    const char *fOutputPortName;
    double fQueueSize;
    double fQueueFillSize;
    std::atomic<int> fChannels;
    int fChannelsPerPort;
    std::atomic<int> fNPorts;
    std::atomic<double> fSampleRate;
    int device[kMaxPorts];

    std::atomic<long> fFrameCount;
    std::atomic<long> fQueueFrames;
    std::atomic<long> fBlockFrames;
    std::atomic<int> fOpenPorts; // ports the audio thread feeds
    long fFillPoint;             // audio thread: frames that make a port ready
    double fRequestedOutputRate; // the rate last asked of the device
    std::atomic<long> fCommandCount;
    std::thread fAudioThread;
};

#endif
