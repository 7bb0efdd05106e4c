// A list of functions that take user data and a float, invoked in the
// order they were added.
#ifndef MY_FLOAT_CALLBACK_LIST_H
#define MY_FLOAT_CALLBACK_LIST_H

#include <vector>

typedef void MyFloatCB(void *userData, float value);

class MyFloatCallbackList {
  public:
    // Adding no function does nothing.
    void addCallback(MyFloatCB *f, void *userData = nullptr);
    // Takes out the first entry with this function and user data.
    void removeCallback(MyFloatCB *f, void *userData = nullptr);
    void clearCallbacks() { entries.clear(); }
    int getNumCallbacks() const { return (int)entries.size(); }
    void invokeCallbacks(float value);

  private:
    struct Entry {
        MyFloatCB *func;
        void *userData;
    };
    std::vector<Entry> entries;
};

#endif
