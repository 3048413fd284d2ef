// CRegistryWatch: tells whether the registry store (Registry.h) may have
// changed since the last look, without reading it, so that a setting read
// often is read again only after a write.
//
// Any process's write to the store changes its database or write-ahead log
// file; the watch learns of that from the kernel's file notifications
// (inotify) on the store's folder. Where those cannot be had, every look
// answers "changed" (the caller then reads each time, as without a watch).
//
// The first look after construction answers "changed". One thread uses an
// object; no locks.
#pragma once

#include <string>

namespace tw {

class CRegistryWatch {
public:
    CRegistryWatch();
    ~CRegistryWatch();
    CRegistryWatch(const CRegistryWatch&) = delete;
    CRegistryWatch& operator=(const CRegistryWatch&) = delete;

    // True when the store may have changed since the last call.
    bool Changed();

private:
    // Watches the store's folder now, in place of the one watched before.
    void Start();

    int m_fd = -1;
    std::string m_path; // the store watched
    bool m_first = true;
    std::string m_file; // the database file's name, without its folder
};

} // namespace tw
