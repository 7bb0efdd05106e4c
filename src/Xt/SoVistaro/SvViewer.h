// The scene viewer's four viewers: each draws the logo on top where there
// are no overlay planes, and names its render caches itself (a viewer's
// GL context may take the cache name of one that has gone, display lists
// and all, and the viewers share the scene).
#ifndef SV_VIEWER_H
#define SV_VIEWER_H

#include <Xt/ViewerLogo.h>

#include <Inventor/Xt/viewers/SoXtFullViewer.h>
#include <Inventor/actions/SoGLRenderAction.h>

int svNewCacheContext();

template <class Base> class SvViewer : public Base {
  public:
    SvViewer(Widget parent)
        : Base(parent, NULL, TRUE, SoXtFullViewer::BUILD_ALL, SoXtViewer::BROWSER), logo(this)
    {
    }
    ~SvViewer() { logo.hide(); }

    ViewerLogo &getLogo() { return logo; }

  protected:
    virtual void actualRedraw()
    {
        Base::actualRedraw();
        logo.drawOnTop(this->getGLRenderAction());
    }
    virtual void initGraphic()
    {
        Base::initGraphic();
        if (cacheContext == 0)
            cacheContext = svNewCacheContext();
        this->getGLRenderAction()->setCacheContext(cacheContext);
    }

  private:
    ViewerLogo logo;
    int cacheContext = 0;
};

#endif
