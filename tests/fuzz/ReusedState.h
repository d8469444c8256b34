#pragma once

#include <functional>

/** Objects the fuzz entries keep from one input to the next, because building them (a processor
    with its parameter tree and preset scan) costs far more than one input. */
namespace td::fuzz::detail
{
/** Registers how to destroy one kept object; releaseReusedState() runs these, newest first. */
void destroyOnRelease (std::function<void()> destroy);

/** The one T of the process, made on first use. Never destroyed at exit: the framework's runtime
    that T needs may be gone by then; releaseReusedState() destroys it, and the next use makes a
    new one. */
template <typename T>
T& reused()
{
    static T* instance = nullptr;
    if (instance == nullptr)
    {
        instance = new T();
        destroyOnRelease (
            []
            {
                delete instance;
                instance = nullptr;
            });
    }
    return *instance;
}
} // namespace td::fuzz::detail
