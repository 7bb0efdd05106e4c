/*
 * Keeps an ordered list of function and user-data pairs and calls each one with a float.
 */
#include <Xt/MyFloatCallbackList.h>

void MyFloatCallbackList::addCallback(MyFloatCB *f, void *userData)
{
    // A null function is ignored, and a duplicate pair is stored again, so it is called once per
    // registration.
    if (f != nullptr)
        entries.push_back({f, userData});
}

void MyFloatCallbackList::removeCallback(MyFloatCB *f, void *userData)
{
    // Removes only the first matching pair.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->func == f && it->userData == userData) {
            entries.erase(it);
            return;
        }
}

void MyFloatCallbackList::invokeCallbacks(float value)
{
    // A callback may add or remove entries: call a copy.
    std::vector<Entry> calls = entries;
    for (const Entry &e : calls)
        e.func(e.userData, value);
}
