// The process's mouse manager, made and ended off the message thread as the programs do it (its
// start lists the mice present and its end waits for the library's threads, each of which may wait
// on a mouse): on a thread of the test's own, joined before the call returns.
#pragma once

#include <Common/Mouse/SarvikMouseManager.h>

#include <thread>

namespace qztest
{
inline zov::SarvikMouseManager* StartMouseManager()
{
    zov::SarvikMouseManager* manager = nullptr;
    std::thread ([&manager] { manager = zov::SarvikMouseManager::GetInstance(); }).join();
    return manager;
}

inline void EndMouseManager()
{
    std::thread ([] { zov::SarvikMouseManager::DeleteInstance(); }).join();
}
} // namespace qztest
