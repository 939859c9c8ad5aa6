// Streams over an open file descriptor, for the files that tessera-gdb
// exports to and imports from (opened by openRegular, so never a FIFO).
#pragma once

#include <unistd.h>

#include <cerrno>
#include <streambuf>

namespace tessera::tools {

// Reads a descriptor through a buffer of its own.
class FdInBuf : public std::streambuf {
 public:
  explicit FdInBuf(int fd) : fd_(fd) {}
  bool failed() const { return failed_; }  // a read failed (not the end)

 protected:
  // Refills the buffer; EOF at the end of the file or on a read error.
  int_type underflow() override {
    ssize_t n;
    do n = ::read(fd_, buf_, sizeof buf_);
    while (n < 0 && errno == EINTR);
    failed_ = n < 0;
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  int fd_;
  bool failed_ = false;
  char buf_[65536];
};

// Writes to a descriptor through a buffer of its own; a failed write makes
// the stream bad.
class FdOutBuf : public std::streambuf {
 public:
  explicit FdOutBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
  ~FdOutBuf() override { sync(); }

 protected:
  // Empties the full buffer, then takes the byte that did not fit.
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // Writes what the buffer holds; -1 when it could not all be written.
  int sync() override {
    const char* p = pbase();
    while (p < pptr()) {
      ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      p += n;
    }
    setp(buf_, buf_ + sizeof buf_);
    return 0;
  }

 private:
  int fd_;
  char buf_[65536];
};

}  // namespace tessera::tools
