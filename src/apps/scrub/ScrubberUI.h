// The scrub window's controls over one scrubbing engine: a file finder
// that loads the sound, a speed box and a thumb wheel that set the
// playback speed (-10 ... 10 times normal), a button to the start of the
// file, one to its one-second mark, and a row that shows the file's
// name, its length and the current position. All of them are children
// of one bulletin board at fixed places.
#ifndef SCRUBBER_UI_H
#define SCRUBBER_UI_H

#include <Vk/VkComponent.h>

#include <X11/Intrinsic.h>

#include <string>

class Scrubber;
struct SgFinderCallbackStruct;


// The largest speed magnitude, and thumb-wheel units per unit of speed.
const float gkMaxSpeed = 10.0f;
const float gkWheelValueScaler = 100.0f;

class ScrubberUI : public VkComponent {
  public:
    ScrubberUI(const char *name, Widget parent);
    // Ends the engine and its audio thread.
    ~ScrubberUI() override;
    const char *className() override;

    // Loads a sound file into the engine, which plays it from its start at
    // the speed in force; the file row shows it, or why it did not load.
    // True when it loaded.
    bool SetFilename(const char *name);
    Scrubber *GetScrubber() { return pScrubber; }

    // The box shows the speed with two decimals.
    void AdjustSpeedBoxValue(double speed);
    // The wheel shows the speed (in hundredths), without calling back.
    void AdjustThumbWheelValue(double speed);
    // Takes a wheel value as the speed; the box follows when it changed.
    void ThumbWheelSetSpeed(int value);
    void toBeginAction();
    void toTestPosAction();

    // What the file row shows now (brought up to date first).
    std::string GetFileInfo();

  protected:
    void Create(Widget parent);
    void widgetDestroyed() override;

  private:
    static void soundFileFinderActivateCB(Widget, XtPointer self, XtPointer call);
    static void speedBoxModifyVerifyCB(Widget, XtPointer self, XtPointer call);
    static void speedBoxActivateCB(Widget, XtPointer self, XtPointer call);
    static void speedWheelCB(Widget, XtPointer self, XtPointer call);
    static void toBeginButtonCB(Widget, XtPointer self, XtPointer call);
    static void toTestPosButtonCB(Widget, XtPointer self, XtPointer call);
    static void fileInfoTimerCB(XtPointer self, XtIntervalId *);

    void soundFileFinderActivate(SgFinderCallbackStruct *cbs);
    void speedBoxModifyVerify(XtPointer call);
    void speedBoxActivate();
    void speedWheelChanged();
    void ShowFileInfo();
    void StartFileInfoTimer();

    Widget fBulletinBoard;
    Widget fSoundFileFinder;
    Widget fSpeedBox;
    Widget fSpeedLabel;
    Widget fSpeedWheel;
    Widget fToBeginButton;
    Widget fToTestPosButton;
    Widget fFileInfo;
    Scrubber *pScrubber;

    std::string fFileName;  // the file loaded, or the one that failed
    std::string fLoadError; // why it failed; empty when it loaded
    std::string fFileInfoText;
    XtIntervalId fFileInfoTimer;

    static const char *const fScrubberResources[];
};

#endif
