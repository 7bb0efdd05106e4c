// The scrub program's application: class "Scrub", its fallback resources
// and its one window.
#ifndef SCRUB_APP_H
#define SCRUB_APP_H

#include <Vk/VkApp.h>

class ScrubWindow;

class ScrubApp : public VkApp {
  public:
    // Xt's options are taken out of argc and argv.
    ScrubApp(const char *className, int &argc, char **argv);

    // Creates and shows the window; loads the file when one is named.
    void CreateWindows(const char *audioFileName);
    // The window while it is open.
    ScrubWindow *GetScrubWindow();

    // The resources in force where no resource file says otherwise;
    // installed with VkApp::setFallbacks before the application is made.
    static const char *const fFallbackResources[];

  private:
    ScrubWindow *fScrubWindow;
};

#endif
