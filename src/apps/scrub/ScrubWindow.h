// The scrub program's window: one view, the scrubber controls, under the
// title "scrubi". Closing it is always allowed.
#ifndef SCRUB_WINDOW_H
#define SCRUB_WINDOW_H

#include <Vk/VkWindow.h>

class ScrubberUI;

class ScrubWindow : public VkWindow {
  public:
    explicit ScrubWindow(const char *name);
    ~ScrubWindow() override;

    const char *className() override;
    bool okToQuit() override;
    ScrubberUI *GetScrubberUI() { return fScrubberUI; }

  private:
    ScrubberUI *fScrubberUI;
    static const char *const fDefaultResources[];
};

#endif
