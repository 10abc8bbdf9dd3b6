/*
 * Holds one descriptor number and closes it on replacement or destruction; copying is deleted
 * because two copies would close the same number twice.
 */
#pragma once

#include <unistd.h>

// A descriptor closed when its owner goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_{fd} {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};
