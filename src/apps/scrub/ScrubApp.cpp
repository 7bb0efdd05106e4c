/*
 * Application object of the scrub program: VkApp opens the display, CreateWindows builds and shows
 * the single ScrubWindow and hands it the file from the command line, and GetScrubWindow forgets
 * the window once VkApp no longer lists it among its open windows.
 */
#include "ScrubApp.h"

#include "ScrubWindow.h"
#include "ScrubberUI.h"

#include <algorithm>

// Each entry is a "resource: value" line, with tabs only for alignment; the list ends with a null
// pointer.
const char *const ScrubApp::fFallbackResources[] = {
    "*useSchemes:\t\t\t\tall",
    "*sgiMode:\t\t\t\tTrue",
    "*useEnhancedFSB:\t\t\tTrue",
    "*useSmallFonts:\t\t\tTrue",
    "*keyboardFocusPolicy:\t\texplicit",
    "*fToBeginButton.labelString:\t\t<",
    "*showHelp:\t\t\t\tTrue",
    "*showMsgLineHelp:\t\t\tTrue",
    "*msgLineHelpText:\t\t\t",
    "*historyBar*msgLineHelpText: \tSelect a previous file",
    "*zbText*msgLineHelpText:\t\tEnter a soundfile path",
    "*dropPocket*msgLineHelpText:\t\tDrop a soundfile icon in here",
    "*speedbox.msgLineHelpText:\t\tEnter a number to set the current speed",
    "*speedwheel.msgLineHelpText:\t\tDrag to adjust the current speed",
    nullptr,
};

ScrubApp::ScrubApp(const char *className, int &argc, char **argv)
    : VkApp(className, &argc, argv), fScrubWindow(nullptr)
{
}

void ScrubApp::CreateWindows(const char *audioFileName)
{
    if (!isOpen())
        return;
    fScrubWindow = new ScrubWindow("Scrub");
    // The window has no scrubber view when its base widget could not be made, so a named file is
    // passed on only when the view exists.
    if (audioFileName != nullptr && fScrubWindow->GetScrubberUI() != nullptr)
        fScrubWindow->GetScrubberUI()->SetFilename(audioFileName);
    fScrubWindow->show();
}

ScrubWindow *ScrubApp::GetScrubWindow()
{
    // A window closed by the user has deleted itself.
    const std::vector<VkWindow *> &open = windows();
    if (std::find(open.begin(), open.end(), (VkWindow *)fScrubWindow) == open.end())
        fScrubWindow = nullptr;
    return fScrubWindow;
}
