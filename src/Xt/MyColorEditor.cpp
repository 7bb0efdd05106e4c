/*
 * A colour editor component in which a wheel, up to six sliders (R, G, B, H, S, V) and two patches
 * edit one colour. The colour can be written into an attached SoSFColor, or into one element of an
 * SoMFColor, and is passed to registered callbacks. Impl holds the colour both as RGB and as HSV.
 * Once the widget is built, setParts pushes each change to the parts with updating raised, so
 * their own callbacks are ignored. send then applies the change either at once (continuous) or
 * only on Accept (manual). A node sensor, attached only while the editor is visible, brings
 * outside changes to the field back in. The window's height scales with the number of sliders
 * shown.
 */
#include <Xt/MyColorEditor.h>

#include <Xt/GuardedClipboard.h>
#include <Xt/MyColorPatch.h>
#include <Xt/MyColorSlider.h>
#include <Xt/MyColorWheel.h>
#include <qvDebug.h>

#include "MyColorDrawing.h"

#include <Inventor/SoPath.h>
#include <Inventor/Xt/SoXt.h>
#include <Inventor/Xt/SoXtResource.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoMFColor.h>
#include <Inventor/fields/SoSFColor.h>
#include <Inventor/misc/SoCallbackList.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// The built window's size; windowHeightFor treats editorHeight as the height with one slider.
const int editorWidth = 280;
const int editorHeight = 170;

// Index k is also the MyColorSlider::Type each slider is built with, and k < 3 marks the RGB
// sliders.
const char *const sliderNames[6] = {"R", "G", "B", "H", "S", "V"};

// Which of R, G, B, H, S, V each slider set shows.
const bool shownSliders[6][6] = {
    {false, false, false, false, false, false}, // none
    {false, false, false, false, false, true},  // value
    {true, true, true, false, false, false},    // RGB
    {false, false, false, true, true, true},    // HSV
    {true, true, true, false, false, true},     // RGB V
    {true, true, true, true, true, true},       // RGB HSV
};

// For example SLIDERS_RGB_V counts 4 and SLIDERS_NONE 0. The rows of shownSliders are indexed by
// Sliders values, so they follow that enum's order.
int sliderCount(MyColorEditor::Sliders which)
{
    int n = 0;
    for (bool shown : shownSliders[which])
        n += shown ? 1 : 0;
    return n;
}

// The height of an own window that keeps the wheel's part the same with n
// sliders as with the one Value slider at the initial height.
int windowHeightFor(int currentHeight, int oldCount, int newCount)
{
    // The wheel's part counts as 4.1 units and each slider as one. Example: 170 pixels with one
    // slider becomes 170 * 10.1 / 5.1 = 337 with six sliders, and 170 * 4.1 / 5.1 = 137 with none.
    return (int)std::lround(currentHeight * (4.1 + newCount) / (4.1 + oldCount));
}

// The slider-set menu entries: widget name, label, set.
struct SliderEntry {
    const char *name;
    const char *label;
    MyColorEditor::Sliders which;
};
// Used to build the Sliders menu and, in refreshToggles, to mark the entry of the current set.
const SliderEntry sliderEntries[6] = {
    {"none", "None", MyColorEditor::SLIDERS_NONE},   {"value", "Value", MyColorEditor::SLIDERS_VALUE},
    {"rgb", "RGB", MyColorEditor::SLIDERS_RGB},      {"hsv", "HSV", MyColorEditor::SLIDERS_HSV},
    {"rgbV", "RGB V", MyColorEditor::SLIDERS_RGB_V}, {"rgbHsv", "RGB HSV", MyColorEditor::SLIDERS_RGB_HSV},
};

// Resource values of the slider sets, compared without regard to case.
const char *const sliderResourceValues[6] = {"none", "intensity", "rgb", "hsv", "rgb_v", "rgb_hsv"};

const char *const helpTitle = "Color Editor Help";
// Shown by showHelp, where XmStringCreateLtoR breaks it into lines at each newline.
const char *const helpText =
    "Color Editor\n"
    "\n"
    "Choose a color with the wheel, the sliders or the patches.\n"
    "\n"
    "Wheel: drag with the left mouse button. Around the wheel runs the hue,\n"
    "outwards the saturation.\n"
    "\n"
    "Sliders: drag in a slider, or type a number from 0 to 1 into its field\n"
    "and press Return. R, G and B are red, green and blue; H, S and V are\n"
    "hue, saturation and value (brightness).\n"
    "\n"
    "Patches: the left patch shows the current color, the right one a\n"
    "previous color. The buttons below them copy the current color to\n"
    "the previous one, exchange the two, or take the previous color back.\n"
    "\n"
    "Edit menu:\n"
    "  Continuous   every change is applied at once.\n"
    "  Manual       changes are applied when Accept is pressed.\n"
    "  WYSIWYG      the wheel and sliders show the colors they really give\n"
    "               at the current brightness.\n"
    "  Copy, Paste  the color through the clipboard; Paste takes the first\n"
    "               base color, or else the first diffuse material color.\n"
    "\n"
    "Sliders menu: which sliders are shown.";

// Arrow bitmaps of the patch buttons: to the right, both ways, to the left.
enum ArrowKind { ARROW_RIGHT, ARROW_BOTH, ARROW_LEFT };
// In pixels; each row of the bitmap is padded to whole bytes.
const int arrowWidth = 21, arrowHeight = 11;

// Builds X bitmap data: each row takes rowBytes bytes, and pixel x of a row is bit x % 8 of byte x
// / 8, lowest bit first, as XCreatePixmapFromBitmapData reads it.
std::vector<unsigned char> arrowBits(ArrowKind kind)
{
    // For 21 by 11 pixels: rowBytes is 3 and middle is row 5.
    const int rowBytes = (arrowWidth + 7) / 8, middle = arrowHeight / 2, head = 6;
    std::vector<unsigned char> bits(rowBytes * arrowHeight, 0);
    for (int y = 0; y < arrowHeight; ++y)
        for (int x = 0; x < arrowWidth; ++x) {
            int dy = std::abs(y - middle);
            // Distance from the right tip and from the left tip.
            int fromRight = arrowWidth - 2 - x, fromLeft = x - 1;
            // A head is a triangle six columns long with its tip at column 19 (column 1 for the
            // left head), widening by one row each way per column away from the tip. The shaft is
            // three rows thick and joins the heads; columns 0 and 20 stay blank. For ARROW_RIGHT
            // the shaft runs from column 1 to 13.
            bool rightHead = kind != ARROW_LEFT && fromRight >= 0 && fromRight < head && dy <= fromRight;
            bool leftHead = kind != ARROW_RIGHT && fromLeft >= 0 && fromLeft < head && dy <= fromLeft;
            int shaftStart = kind == ARROW_RIGHT ? 1 : 1 + head;
            int shaftEnd = kind == ARROW_LEFT ? arrowWidth - 2 : arrowWidth - 2 - head;
            bool shaft = x >= shaftStart && x <= shaftEnd && dy <= 1;
            if (rightHead || leftHead || shaft)
                bits[y * rowBytes + x / 8] |= (unsigned char)(1 << (x % 8));
        }
    return bits;
}

} // namespace

// color and hsv describe the same colour, except that hsv keeps the hue and saturation given by
// the wheel or the H and S sliders even where the RGB colour cannot hold them, for example at
// value 0.
struct MyColorEditor::Impl {
    MyColorEditor *editor;
    SbBool wysiwyg = FALSE;
    Sliders sliders = SLIDERS_VALUE;
    // The colour starts as (1, 0, 1).
    SbColor color{1, 0, 1};
    float hsv[3] = {0, 0, 0};
    // Raised by setParts while it feeds the parts, so their change callbacks are ignored.
    SbBool updating = FALSE;
    // Indexed by slider type; all six exist once built, shown or not.
    MyColorSlider *colorSliders[6] = {};
    MyColorWheel *wheel = nullptr;
    MyColorPatch *current = nullptr;
    MyColorPatch *previous = nullptr;
    UpdateFrequency frequency = UPDATE_CONTINUOUS;

    // At most one of sfield and mfield is set, and only while node is; index picks mfield's
    // element.
    SoSFColor *sfield = nullptr;
    SoMFColor *mfield = nullptr;
    int index = 0;
    // node is ref'd for as long as it is attached.
    SoBase *node = nullptr;
    // Watches node only while the editor is visible.
    SoNodeSensor *sensor = nullptr;

    // The callbacks receive a pointer to color on each send.
    SoCallbackList callbacks;
    // Made on the first copy or paste.
    GuardedClipboard *clipboard = nullptr;

    Widget form = nullptr, menuBar = nullptr, buttonsForm = nullptr, patchButForm = nullptr;
    Widget slidersForm = nullptr, acceptButton = nullptr, helpDialog = nullptr;
    Widget frequencyToggles[2] = {}, wysiwygToggle = nullptr, sliderToggles[6] = {};
    // The patch buttons' arrow pixmaps, freed by the destructor.
    std::vector<Pixmap> pixmaps;

    // One hook per slider, given to that slider as callback data, so that sliderChangedCB knows
    // which channel k changed.
    struct SliderHook {
        Impl *impl;
        int k;
    } hooks[6];

    explicit Impl(MyColorEditor *e) : editor(e)
    {
        // Keeps hsv in step with the starting colour.
        color.getHSVValue(hsv);
        // The sensor exists from the start but is attached only through attachSensor.
        sensor = new SoNodeSensor(fieldChangedCB, this);
        for (int k = 0; k < 6; ++k)
            hooks[k] = {this, k};
    }

    SbBool isAttached() const { return node != nullptr; }
    Time eventTime(XtPointer call) const;

    void send();
    void showColor();
    void setParts();
    void layoutSliders(int oldCount);
    void refreshToggles();
    bool readField(SbColor &value) const;
    void attachSensor();
    void takeFromField();
    void copy(Time t);
    void paste(Time t);
    void showHelp();

    static void fieldChangedCB(void *self, SoSensor *);
    static void visibilityCB(void *self, SbBool visible);
    static void wheelChangedCB(void *self, const float hsv[3]);
    static void sliderChangedCB(void *hook, float value);
    static void patchButtonCB(Widget, XtPointer self, XtPointer);
    static void acceptCB(Widget, XtPointer self, XtPointer);
    static void frequencyCB(Widget, XtPointer self, XtPointer call);
    static void wysiwygCB(Widget, XtPointer self, XtPointer call);
    static void slidersCB(Widget, XtPointer self, XtPointer call);
    static void copyCB(Widget, XtPointer self, XtPointer call);
    static void pasteCB(Widget, XtPointer self, XtPointer call);
    static void helpCB(Widget, XtPointer self, XtPointer);
    static void menuShownCB(Widget, XtPointer self, XtPointer);
    static void pasteDoneCB(void *self, SoPathList *paths);
};

MyColorEditor::MyColorEditor(Widget parent, const char *name, SbBool buildInsideParent)
    : SoXtComponent(parent, name, buildInsideParent)
{
    constructorCommon(TRUE);
}

MyColorEditor::MyColorEditor(Widget parent, const char *name, SbBool buildInsideParent, SbBool buildNow)
    : SoXtComponent(parent, name, buildInsideParent)
{
    constructorCommon(buildNow);
}

void MyColorEditor::constructorCommon(SbBool buildNow)
{
    impl = new Impl(this);
    setClassName("MyColorEditor");
    addVisibilityChangeCallback(Impl::visibilityCB, impl);
    // The size is set before the build; buildWidget enlarges it for a slider set other than Value.
    setSize(SbVec2s(editorWidth, editorHeight));
    // With buildNow false, no widget is built here.
    if (buildNow)
        setBaseWidget(buildWidget(getParentWidget()));
}

MyColorEditor::~MyColorEditor()
{
    // detach runs first, taking the sensor off the node and dropping the node's ref before the
    // sensor is deleted.
    detach();
    removeVisibilityChangeCallback(Impl::visibilityCB, impl);
    delete impl->sensor;
    delete impl->clipboard;
    delete impl->wheel;
    delete impl->current;
    delete impl->previous;
    for (MyColorSlider *s : impl->colorSliders)
        delete s;
    if (!impl->pixmaps.empty()) {
        // The pixmaps are freed on the display SoXt opened.
        Display *display = SoXt::getDisplay();
        for (Pixmap p : impl->pixmaps)
            XFreePixmap(display, p);
    }
    delete impl;
}

const char *MyColorEditor::getDefaultWidgetName() const { return "MyColorEditor"; }
const char *MyColorEditor::getDefaultTitle() const { return "Color Editor"; }
const char *MyColorEditor::getDefaultIconTitle() const { return "Color Editor"; }

Widget MyColorEditor::buildWidget(Widget parent)
{
    Impl &m = *impl;
    // A fraction base of 1000 makes the form's positions thousandths.
    m.form = XtVaCreateWidget(getWidgetName(), xmFormWidgetClass, parent, XmNfractionBase, 1000, NULL);

    // Resources of the widget, before anything is shown.
    {
        // The resources are read before anything is built, so the parts start in the chosen modes.
        SoXtResource xr(m.form);
        SbBool flag = FALSE;
        if (xr.getResource((char *)"wysiwyg", (char *)"Wysiwyg", flag))
            m.wysiwyg = flag;
        char *text = nullptr;
        if (xr.getResource((char *)"colorSliders", (char *)"ColorSliders", text) && text != nullptr) {
            bool known = false;
            // Matched without regard to case, and the matching index is the Sliders value:
            // "RGB_HSV" gives 5. An unknown value is warned about, and the default Value set is
            // kept.
            for (int i = 0; i < 6; ++i)
                if (strcasecmp(text, sliderResourceValues[i]) == 0) {
                    m.sliders = (Sliders)i;
                    known = true;
                }
            if (!known)
                QV_WARNING("MyColorEditor: unknown colorSliders resource value \"" << text << "\"");
        }
        text = nullptr;
        // Only "continuous" and "manual", in any case, are known; anything else warns and keeps
        // continuous.
        if (xr.getResource((char *)"updateFrequency", (char *)"UpdateFrequency", text) && text != nullptr) {
            if (strcasecmp(text, "continuous") == 0)
                m.frequency = UPDATE_CONTINUOUS;
            else if (strcasecmp(text, "manual") == 0)
                m.frequency = UPDATE_MANUAL;
            else
                QV_WARNING("MyColorEditor: unknown updateFrequency resource value \"" << text << "\"");
        }
    }

    // Menu bar: Edit and Sliders.
    Arg args[2];
    XtSetArg(args[0], XmNtopAttachment, XmATTACH_FORM);
    m.menuBar = XmCreateMenuBar(m.form, (char *)"menuBar", args, 1);
    XtVaSetValues(m.menuBar, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
    // Radio entries get the one-of-many indicator; keeping exactly one of them set is left to
    // refreshToggles.
    auto toggle = [&](Widget menu, const char *name, const char *label, XtCallbackProc cb, XtPointer data,
                      bool radio) {
        XmString s = XmStringCreateLocalized((char *)label);
        Widget w = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, menu, XmNlabelString, s,
                                           XmNindicatorType, radio ? XmONE_OF_MANY : XmN_OF_MANY, NULL);
        XmStringFree(s);
        XtAddCallback(w, XmNvalueChangedCallback, cb, data);
        return w;
    };
    auto push = [&](Widget menu, const char *name, const char *label, XtCallbackProc cb) {
        XmString s = XmStringCreateLocalized((char *)label);
        Widget w = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, menu, XmNlabelString, s, NULL);
        XmStringFree(s);
        XtAddCallback(w, XmNactivateCallback, cb, impl);
        return w;
    };
    auto separator = [&](Widget menu) { XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, menu, NULL); };
    // Each time a menu opens, menuShownCB sets its toggles from the current modes, since the
    // setters called from code do not touch them.
    auto cascade = [&](const char *name, const char *label, Widget menu) {
        XmString s = XmStringCreateLocalized((char *)label);
        Widget w = XtVaCreateManagedWidget(name, xmCascadeButtonWidgetClass, m.menuBar, XmNlabelString, s,
                                           XmNsubMenuId, menu, NULL);
        XmStringFree(s);
        XtAddCallback(w, XmNcascadingCallback, Impl::menuShownCB, impl);
        return w;
    };

    Widget editMenu = XmCreatePulldownMenu(m.menuBar, (char *)"editMenu", nullptr, 0);
    m.frequencyToggles[0] = toggle(editMenu, "continuous", "Continuous", Impl::frequencyCB, impl, true);
    m.frequencyToggles[1] = toggle(editMenu, "manual", "Manual", Impl::frequencyCB, impl, true);
    separator(editMenu);
    m.wysiwygToggle = toggle(editMenu, "wysiwyg", "WYSIWYG", Impl::wysiwygCB, impl, false);
    separator(editMenu);
    push(editMenu, "copy", "Copy", Impl::copyCB);
    push(editMenu, "paste", "Paste", Impl::pasteCB);
    separator(editMenu);
    push(editMenu, "help", "Help", Impl::helpCB);
    cascade("Edit", "Edit", editMenu);

    Widget slidersMenu = XmCreatePulldownMenu(m.menuBar, (char *)"slidersMenu", nullptr, 0);
    // Entry i of the Sliders menu is sliderToggles[i]; slidersCB matches it back to its set.
    for (int i = 0; i < 6; ++i)
        m.sliderToggles[i] = toggle(slidersMenu, sliderEntries[i].name, sliderEntries[i].label, Impl::slidersCB,
                                    impl, true);
    cascade("Sliders", "Sliders", slidersMenu);
    XtManageChild(m.menuBar);

    // The sliders form spans the width below the wheel and the buttons.
    m.slidersForm = XtVaCreateWidget("slidersForm", xmFormWidgetClass, m.form, XmNfractionBase, 1000,
                                     XmNtopAttachment, XmATTACH_POSITION, XmNbottomAttachment, XmATTACH_FORM,
                                     XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                     XmNleftOffset, 2, XmNrightOffset, 2, XmNbottomOffset, 2, NULL);
    // The R, G and B sliders get the colour, and the H, S and V sliders its HSV form.
    float rgb[3] = {m.color[0], m.color[1], m.color[2]};
    // All six sliders are built and then unmanaged; layoutSliders manages those of the current
    // set.
    for (int k = 0; k < 6; ++k) {
        m.colorSliders[k] =
            new MyColorSlider(m.slidersForm, sliderNames[k], TRUE, (MyColorSlider::Type)k);
        m.colorSliders[k]->setBaseColor(k < 3 ? rgb : m.hsv);
        m.colorSliders[k]->setWYSIWYG(m.wysiwyg);
        m.colorSliders[k]->addValueChangedCallback(Impl::sliderChangedCB, &m.hooks[k]);
        // Their top and bottom positions are set by layoutSliders.
        XtVaSetValues(m.colorSliders[k]->getWidget(), XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                      XmATTACH_FORM, XmNtopAttachment, XmATTACH_POSITION, XmNbottomAttachment,
                      XmATTACH_POSITION, NULL);
        XtUnmanageChild(m.colorSliders[k]->getWidget());
    }

    // The wheel on the left.
    m.wheel = new MyColorWheel(m.form, "wheel");
    m.wheel->setBaseColor(m.hsv);
    m.wheel->setWYSIWYG(m.wysiwyg);
    m.wheel->addValueChangedCallback(Impl::wheelChangedCB, impl);
    // The wheel takes the left half of the form, up to position 500 of 1000; layoutSliders
    // attaches its bottom.
    XtVaSetValues(m.wheel->getWidget(), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m.menuBar,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                  500, XmNtopOffset, 2, XmNleftOffset, 2, NULL);
    m.wheel->show();

    // The patches, their buttons and Accept on the right.
    m.buttonsForm = XtVaCreateWidget("buttonsForm", xmFormWidgetClass, m.form, XmNtopAttachment, XmATTACH_WIDGET,
                                     XmNtopWidget, m.menuBar, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                     m.wheel->getWidget(), XmNrightAttachment, XmATTACH_FORM, XmNtopOffset, 2,
                                     XmNleftOffset, 4, XmNrightOffset, 4, XmNfractionBase, 100, NULL);
    // Accept is built unmanaged and is shown only in manual mode.
    m.acceptButton = XtVaCreateWidget("Accept", xmPushButtonWidgetClass, m.buttonsForm, XmNleftAttachment,
                                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                      XmATTACH_FORM, XmNbottomOffset, 2, NULL);
    XtAddCallback(m.acceptButton, XmNactivateCallback, Impl::acceptCB, impl);
    // A fraction base of 3 puts the three patch buttons in thirds, button i spanning positions i
    // to i + 1.
    m.patchButForm = XtVaCreateWidget("patchButForm", xmFormWidgetClass, m.buttonsForm, XmNfractionBase, 3,
                                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                      XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 2, NULL);
    // patchButtonCB tells the buttons apart by these names.
    const char *buttonNames[3] = {"right", "switch", "left"};
    for (int i = 0; i < 3; ++i) {
        Widget b = XtVaCreateManagedWidget(buttonNames[i], xmPushButtonWidgetClass, m.patchButForm,
                                           XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, i,
                                           XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, i + 1,
                                           XmNleftOffset, i == 0 ? 0 : 1, XmNrightOffset, i == 2 ? 0 : 1, NULL);
        Pixel fg = 0, bg = 0;
        int depth = 0;
        // The button's foreground, background and depth, so that the arrow pixmap matches the
        // button.
        XtVaGetValues(b, XmNforeground, &fg, XmNbackground, &bg, XmNdepth, &depth, NULL);
        std::vector<unsigned char> bits = arrowBits((ArrowKind)i);
        // Bits of 1 take the foreground colour and bits of 0 the background.
        Pixmap p = XCreatePixmapFromBitmapData(XtDisplay(b), RootWindowOfScreen(XtScreen(b)), (char *)bits.data(),
                                               arrowWidth, arrowHeight, fg, bg, depth);
        // If no pixmap is made, the button keeps its default label.
        if (p != 0) {
            m.pixmaps.push_back(p);
            XtVaSetValues(b, XmNlabelType, XmPIXMAP, XmNlabelPixmap, p, NULL);
        }
        XtAddCallback(b, XmNactivateCallback, Impl::patchButtonCB, impl);
    }
    XtManageChild(m.patchButForm);
    m.current = new MyColorPatch(m.buttonsForm, "Current");
    m.previous = new MyColorPatch(m.buttonsForm, "Previous");
    m.current->setColor(m.color);
    m.previous->setColor(m.color);
    XtVaSetValues(m.current->getWidget(), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 50, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, m.patchButForm, NULL);
    XtVaSetValues(m.previous->getWidget(), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_POSITION,
                  XmNleftPosition, 50, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, m.patchButForm, NULL);
    m.current->show();
    m.previous->show();
    // In manual mode the patch buttons sit on top of Accept.
    if (m.frequency == UPDATE_MANUAL) {
        XtVaSetValues(m.patchButForm, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, m.acceptButton, NULL);
        XtManageChild(m.acceptButton);
    }
    XtManageChild(m.buttonsForm);

    // The initial size is the one-slider size, hence the old count of 1. layoutSliders only
    // resizes a realized shell, so the height for the chosen set is set here through setSize; RGB
    // HSV, for example, gives 280 by 337.
    m.layoutSliders(1);
    // Size with the slider set the resources chose.
    int n = sliderCount(m.sliders);
    if (n != 1)
        setSize(SbVec2s(editorWidth, (short)windowHeightFor(editorHeight, 1, n)));
    XtManageChild(m.form);
    return m.form;
}

// The slider set's sliders in the sliders form, and the sliders form below
// the wheel; an own window grows or shrinks with the number of sliders.
void MyColorEditor::Impl::layoutSliders(int oldCount)
{
    // Nothing happens before the widget is built.
    if (form == nullptr)
        return;
    int n = sliderCount(sliders);
    // All six sliders are unmanaged, then those of the set are positioned and managed again.
    for (MyColorSlider *s : colorSliders)
        XtUnmanageChild(s->getWidget());
    int shownIndex = 0;
    for (int k = 0; k < 6; ++k) {
        if (!shownSliders[sliders][k])
            continue;
        int top = 0, bottom = 0;
        // Positions are thousandths of the sliders form, with gaps of 10. For RGB (n = 3) the
        // sliders span 0 to 323, 333 to 656 and 666 to 990; Value alone spans 5 to 990.
        switch (sliders) {
        case SLIDERS_VALUE:
            top = 5;
            bottom = 990;
            break;
        case SLIDERS_RGB_V:
            top = 250 * shownIndex;
            bottom = top + 240;
            break;
        default:
            top = shownIndex * 1000 / n;
            bottom = (shownIndex + 1) * 1000 / n - 10;
            break;
        }
        XtVaSetValues(colorSliders[k]->getWidget(), XmNtopPosition, top, XmNbottomPosition, bottom, NULL);
        ++shownIndex;
    }
    // With no sliders, the wheel and the buttons reach the bottom of the form and the sliders form
    // is hidden.
    if (n == 0) {
        XtVaSetValues(wheel->getWidget(), XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 2, NULL);
        XtVaSetValues(buttonsForm, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 2, NULL);
        XtUnmanageChild(slidersForm);
    } else {
        // The sliders form starts at 4.1 / (4.1 + n) of the height, the same split windowHeightFor
        // keeps: position 804 for one slider, 406 for six.
        XtVaSetValues(slidersForm, XmNtopPosition, (int)std::lround(4100.0 / (4.1 + n)), NULL);
        // The sliders are managed before their form, and the form before the wheel and the buttons
        // attach to it.
        for (int k = 0; k < 6; ++k)
            if (shownSliders[sliders][k])
                XtManageChild(colorSliders[k]->getWidget());
        XtManageChild(slidersForm);
        XtVaSetValues(wheel->getWidget(), XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, slidersForm,
                      XmNbottomOffset, 2, NULL);
        XtVaSetValues(buttonsForm, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, slidersForm,
                      XmNbottomOffset, 2, NULL);
    }
    Widget shell = editor->getShellWidget();
    // A realized shell is scaled from its current height, so a height the user chose keeps its
    // proportion. Example: 340 pixels going from one slider to three becomes 340 * 7.1 / 5.1 =
    // 473.
    if (shell != nullptr && n != oldCount && XtIsRealized(shell)) {
        Dimension height = 0;
        XtVaGetValues(shell, XmNheight, &height, NULL);
        if (height > 0)
            XtVaSetValues(shell, XmNheight, (Dimension)windowHeightFor(height, oldCount, n), NULL);
    }
}

// Attaching and following the field.

void MyColorEditor::attach(SoSFColor *field, SoBase *node)
{
    // detach runs first, so only one field is ever held; null arguments leave the editor detached.
    detach();
    if (field == nullptr || node == nullptr)
        return;
    // setColor runs while sfield is still null, so in continuous mode the colour goes only to the
    // callbacks and is not written back into the field it came from.
    setColor(field->getValue());
    impl->sfield = field;
    impl->node = node;
    node->ref();
    impl->attachSensor();
}

void MyColorEditor::attach(SoMFColor *field, int index, SoBase *node)
{
    detach();
    if (field == nullptr || node == nullptr || index < 0)
        return;
    // An element past the end has no colour to take, and writing it would
    // grow the list with undefined colours.
    if (index >= field->getNum()) {
        QV_WARNING("MyColorEditor: cannot attach to color " << index << " of a list of " << field->getNum());
        return;
    }
    // As in the single-field attach, the colour is taken before the field is stored.
    setColor((*field)[index]);
    impl->mfield = field;
    impl->index = index;
    impl->node = node;
    node->ref();
    impl->attachSensor();
}

void MyColorEditor::detach()
{
    if (!impl->isAttached())
        return;
    // The sensor comes off first.
    impl->sensor->detach();
    // The fields are cleared before the unref, which may delete the node.
    SoBase *node = impl->node;
    impl->node = nullptr;
    impl->sfield = nullptr;
    impl->mfield = nullptr;
    impl->index = 0;
    node->unref();
}

SbBool MyColorEditor::isAttached() const { return impl->isAttached(); }

void MyColorEditor::Impl::attachSensor()
{
    // Only a node can be watched; the sensor runs while the editor is shown.
    if (node == nullptr || !node->isOfType(SoNode::getClassTypeId()) || !editor->isVisible())
        return;
    // Comparing first avoids attaching again to the node already watched.
    if (sensor->getAttachedNode() != (SoNode *)node)
        sensor->attach((SoNode *)node);
}

// Returns false when nothing is attached, or when the element index now lies past the end of a
// list that has shrunk.
bool MyColorEditor::Impl::readField(SbColor &value) const
{
    if (sfield != nullptr) {
        value = sfield->getValue();
        return true;
    }
    if (mfield != nullptr && index < mfield->getNum()) {
        value = (*mfield)[index];
        return true;
    }
    return false;
}

void MyColorEditor::Impl::takeFromField()
{
    SbColor value;
    if (readField(value))
        editor->setColor(value);
}

void MyColorEditor::Impl::fieldChangedCB(void *self, SoSensor *)
{
    Impl *m = (Impl *)self;
    // Only while visible; visibilityCB catches up when the editor is shown.
    if (m->editor->isVisible())
        m->takeFromField();
}

void MyColorEditor::Impl::visibilityCB(void *self, SbBool visible)
{
    Impl *m = (Impl *)self;
    if (!visible) {
        // Once hidden, the sensor is detached, but the attachment itself stays.
        m->sensor->detach();
        return;
    }
    if (!m->isAttached())
        return;
    m->attachSensor();
    // Changes made while hidden show now.
    m->takeFromField();
}

// The colour.

void MyColorEditor::Impl::send()
{
    if (sfield != nullptr) {
        // An ignored field is un-ignored before the write, so the written colour takes part in
        // traversal.
        if (sfield->isIgnored())
            sfield->setIgnored(FALSE);
        sfield->setValue(color);
    } else if (mfield != nullptr) {
        if (index < mfield->getNum()) {
            if (mfield->isIgnored())
                mfield->setIgnored(FALSE);
            mfield->set1Value(index, color);
        } else {
            QV_WARNING("MyColorEditor: color " << index << " is no longer in its list of " << mfield->getNum()
                                                << "; not written");
        }
    }
    // The callbacks run on every send, attached or not.
    callbacks.invokeCallbacks((void *)&color);
}

// Hands the colour and its HSV form to the parts, without their callbacks.
void MyColorEditor::Impl::setParts()
{
    updating = TRUE;
    float rgb[3] = {color[0], color[1], color[2]};
    for (int k = 0; k < 6; ++k)
        colorSliders[k]->setBaseColor(k < 3 ? rgb : hsv);
    wheel->setBaseColor(hsv);
    current->setColor(color);
    updating = FALSE;
}

void MyColorEditor::setColor(const SbColor &color)
{
    Impl &m = *impl;
    // An equal colour stops here, with no update of the parts and no send. This also ends the
    // round trip in which a send writes the field, the sensor fires, and takeFromField reads back
    // the same colour.
    if (color == m.color)
        return;
    m.color = color;
    m.color.getHSVValue(m.hsv);
    if (m.form != nullptr)
        m.setParts();
    if (m.frequency == UPDATE_CONTINUOUS)
        m.send();
}

const SbColor &MyColorEditor::getColor() const { return impl->color; }

void MyColorEditor::Impl::wheelChangedCB(void *self, const float wheelHsv[3])
{
    Impl *m = (Impl *)self;
    if (m->updating)
        return;
    // The wheel gives only hue and saturation; value stays as hsv[2]. hsv is kept as given rather
    // than recomputed from the colour, so the hue survives at saturation or value 0.
    m->hsv[0] = wheelHsv[0];
    m->hsv[1] = wheelHsv[1];
    m->color = myColorDrawing::fromHSV(m->hsv[0], m->hsv[1], m->hsv[2]);
    m->setParts();
    if (m->frequency == UPDATE_CONTINUOUS)
        m->send();
}

void MyColorEditor::Impl::sliderChangedCB(void *hookData, float value)
{
    SliderHook *hook = (SliderHook *)hookData;
    Impl *m = hook->impl;
    if (m->updating)
        return;
    // k from 0 to 2 is an RGB channel, after which the HSV form is recomputed. k from 3 to 5 sets
    // hsv[k - 3] (k = 4 sets saturation), and the colour follows from it.
    if (hook->k < 3) {
        m->color[hook->k] = value;
        m->color.getHSVValue(m->hsv);
    } else {
        m->hsv[hook->k - 3] = value;
        m->color = myColorDrawing::fromHSV(m->hsv[0], m->hsv[1], m->hsv[2]);
    }
    m->setParts();
    if (m->frequency == UPDATE_CONTINUOUS)
        m->send();
}

void MyColorEditor::addColorChangedCallback(MyColorEditorCB *f, void *userData)
{
    // The editor's callback type is cast to the list's; the list calls it with userData and
    // &color.
    impl->callbacks.addCallback((SoCallbackListCB *)f, userData);
}

void MyColorEditor::removeColorChangedCallback(MyColorEditorCB *f, void *userData)
{
    impl->callbacks.removeCallback((SoCallbackListCB *)f, userData);
}

// Modes.

void MyColorEditor::setWYSIWYG(SbBool onOrOff)
{
    Impl &m = *impl;
    if (m.wysiwyg == onOrOff)
        return;
    m.wysiwyg = onOrOff;
    // Before the build the mode is only stored; buildWidget hands it to the parts.
    if (m.form == nullptr)
        return;
    for (MyColorSlider *s : m.colorSliders)
        s->setWYSIWYG(onOrOff);
    m.wheel->setWYSIWYG(onOrOff);
}

SbBool MyColorEditor::isWYSIWYG() const { return impl->wysiwyg; }

void MyColorEditor::setCurrentSliders(Sliders which)
{
    Impl &m = *impl;
    // Values outside the enum, and the current set, are ignored.
    if (which < SLIDERS_NONE || which > SLIDERS_RGB_HSV || which == m.sliders)
        return;
    // The old count lets layoutSliders scale the window.
    int oldCount = sliderCount(m.sliders);
    m.sliders = which;
    m.layoutSliders(oldCount);
}

MyColorEditor::Sliders MyColorEditor::getCurrentSliders() const { return impl->sliders; }

void MyColorEditor::setUpdateFrequency(UpdateFrequency freq)
{
    Impl &m = *impl;
    // The same frequency, or an unknown value, does nothing.
    if (freq == m.frequency || (freq != UPDATE_CONTINUOUS && freq != UPDATE_MANUAL))
        return;
    m.frequency = freq;
    if (m.form != nullptr) {
        // Accept is managed before the patch buttons attach to it, and the buttons are released
        // from it before it is unmanaged.
        if (freq == UPDATE_MANUAL) {
            XtManageChild(m.acceptButton);
            XtVaSetValues(m.patchButForm, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, m.acceptButton,
                          NULL);
        } else {
            XtVaSetValues(m.patchButForm, XmNbottomAttachment, XmATTACH_FORM, NULL);
            XtUnmanageChild(m.acceptButton);
        }
    }
    // Switching to continuous sends at once, so edits held back in manual mode are applied.
    if (freq == UPDATE_CONTINUOUS)
        m.send();
}

MyColorEditor::UpdateFrequency MyColorEditor::getUpdateFrequency() const { return impl->frequency; }

// Buttons and menus.

void MyColorEditor::Impl::patchButtonCB(Widget w, XtPointer self, XtPointer)
{
    Impl *m = (Impl *)self;
    const char *name = XtName(w);
    // "right" copies the current colour to Previous; "left" takes Previous as the colour; "switch"
    // exchanges the two, using the old colour saved before setColor changes it.
    if (std::strcmp(name, "right") == 0) {
        m->previous->setColor(m->color);
        return;
    }
    SbColor was = m->color;
    m->editor->setColor(m->previous->getColor());
    if (std::strcmp(name, "switch") == 0)
        m->previous->setColor(was);
}

// Accept is shown only in manual mode, and send writes and calls back whatever the frequency.
void MyColorEditor::Impl::acceptCB(Widget, XtPointer self, XtPointer) { ((Impl *)self)->send(); }

void MyColorEditor::Impl::refreshToggles()
{
    // With notify False, the settings fire no valueChanged callbacks.
    XmToggleButtonSetState(frequencyToggles[0], frequency == UPDATE_CONTINUOUS, False);
    XmToggleButtonSetState(frequencyToggles[1], frequency == UPDATE_MANUAL, False);
    XmToggleButtonSetState(wysiwygToggle, wysiwyg, False);
    for (int i = 0; i < 6; ++i)
        XmToggleButtonSetState(sliderToggles[i], sliders == sliderEntries[i].which, False);
}

void MyColorEditor::Impl::menuShownCB(Widget, XtPointer self, XtPointer) { ((Impl *)self)->refreshToggles(); }

void MyColorEditor::Impl::frequencyCB(Widget w, XtPointer self, XtPointer call)
{
    Impl *m = (Impl *)self;
    // One of the two is always set: unsetting the set one keeps it.
    if (((XmToggleButtonCallbackStruct *)call)->set)
        m->editor->setUpdateFrequency(w == m->frequencyToggles[1] ? UPDATE_MANUAL : UPDATE_CONTINUOUS);
    // Refreshing turns the toggle back on when the user unset the current one, and clears the
    // other radio entry.
    m->refreshToggles();
}

void MyColorEditor::Impl::wysiwygCB(Widget, XtPointer self, XtPointer call)
{
    Impl *m = (Impl *)self;
    m->editor->setWYSIWYG(((XmToggleButtonCallbackStruct *)call)->set ? TRUE : FALSE);
}

void MyColorEditor::Impl::slidersCB(Widget w, XtPointer self, XtPointer call)
{
    Impl *m = (Impl *)self;
    // Only the entry being set counts; setCurrentSliders ignores the set already current.
    if (((XmToggleButtonCallbackStruct *)call)->set)
        for (int i = 0; i < 6; ++i)
            if (w == m->sliderToggles[i])
                m->editor->setCurrentSliders(sliderEntries[i].which);
    m->refreshToggles();
}

Time MyColorEditor::Impl::eventTime(XtPointer call) const
{
    XmAnyCallbackStruct *cbs = (XmAnyCallbackStruct *)call;
    // Selection requests need a real server time. Key and button events hold their time at the
    // same place in the event structure, so xbutton.time serves both kinds. Any other event, or
    // none, falls back to the last timestamp Xt processed.
    if (cbs != nullptr && cbs->event != nullptr &&
        (cbs->event->type == ButtonPress || cbs->event->type == ButtonRelease || cbs->event->type == KeyPress ||
         cbs->event->type == KeyRelease))
        return cbs->event->xbutton.time;
    return XtLastTimestampProcessed(XtDisplay(form));
}

void MyColorEditor::Impl::copyCB(Widget, XtPointer self, XtPointer call)
{
    Impl *m = (Impl *)self;
    m->copy(m->eventTime(call));
}

void MyColorEditor::Impl::pasteCB(Widget, XtPointer self, XtPointer call)
{
    Impl *m = (Impl *)self;
    m->paste(m->eventTime(call));
}

void MyColorEditor::Impl::copy(Time t)
{
    // The clipboard is made on first use, on the form.
    if (clipboard == nullptr)
        clipboard = new GuardedClipboard(form);
    SoBaseColor *baseColor = new SoBaseColor;
    // The ref holds the node through the copy, and the unref releases this function's hold.
    baseColor->ref();
    baseColor->rgb.setValue(color);
    clipboard->copy(baseColor, t);
    baseColor->unref();
}

void MyColorEditor::Impl::paste(Time t)
{
    if (clipboard == nullptr)
        clipboard = new GuardedClipboard(form);
    // pasteDoneCB receives the pasted paths.
    clipboard->paste(t, pasteDoneCB, this);
}

void MyColorEditor::Impl::pasteDoneCB(void *self, SoPathList *paths)
{
    Impl *m = (Impl *)self;
    // Without paths nothing changes.
    if (paths == nullptr)
        return;
    // The first base colour of the pasted data; else the first diffuse
    // colour of a material.
    auto firstColor = [paths](SoType type, SbColor &out) {
        // Finds every node of the type, derived types included, under each path's head.
        SoSearchAction search;
        search.setType(type);
        search.setInterest(SoSearchAction::ALL);
        for (int i = 0; i < paths->getLength(); ++i) {
            SoPath *path = (*paths)[i];
            if (path == nullptr || path->getHead() == nullptr)
                continue;
            search.apply(path->getHead());
            const SoPathList &found = search.getPaths();
            for (int j = 0; j < found.getLength(); ++j) {
                SoNode *node = found[j]->getTail();
                // The found node is one of the two types searched for, so a node that is not a
                // base colour is a material here.
                const SoMFColor &colors = node->isOfType(SoBaseColor::getClassTypeId())
                                              ? ((SoBaseColor *)node)->rgb
                                              : ((SoMaterial *)node)->diffuseColor;
                if (colors.getNum() > 0) {
                    out = colors[0];
                    return true;
                }
            }
            // reset clears the found paths before the next head, so each head's matches are read
            // alone.
            search.reset();
        }
        return false;
    };
    SbColor pasted;
    // Every base colour is tried before any material, so a base colour late in the data beats an
    // earlier material.
    bool found = firstColor(SoBaseColor::getClassTypeId(), pasted) ||
                 firstColor(SoMaterial::getClassTypeId(), pasted);
    // The paths are deleted after both searches, before the colour is set.
    delete paths;
    if (found)
        m->editor->setColor(pasted);
}

void MyColorEditor::Impl::helpCB(Widget, XtPointer self, XtPointer) { ((Impl *)self)->showHelp(); }

void MyColorEditor::Impl::showHelp()
{
    // The dialog is built once and then reused.
    if (helpDialog == nullptr) {
        XmString message = XmStringCreateLtoR((char *)helpText, (char *)XmFONTLIST_DEFAULT_TAG);
        XmString title = XmStringCreateLocalized((char *)helpTitle);
        Arg args[2];
        XtSetArg(args[0], XmNmessageString, message);
        XtSetArg(args[1], XmNdialogTitle, title);
        helpDialog = XmCreateInformationDialog(form, (char *)"helpDialog", args, 2);
        XmStringFree(message);
        XmStringFree(title);
        // Cancel and Help are hidden, leaving only OK.
        XtUnmanageChild(XmMessageBoxGetChild(helpDialog, XmDIALOG_CANCEL_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(helpDialog, XmDIALOG_HELP_BUTTON));
    }
    XtManageChild(helpDialog);
}
