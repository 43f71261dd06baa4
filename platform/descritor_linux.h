// Internal to platform/: the one owner of a POSIX file descriptor.
#pragma once

#include <unistd.h>

namespace borvan {

// Closes its descriptor (and so drops any flock on it) when destroyed.
class TDescritor {
 public:
  explicit TDescritor(int AFd = -1) : FFd(AFd) {}
  ~TDescritor() { Fechar(); }
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;

  int Fd() const { return FFd; }
  // Closes the current descriptor and owns AFd instead.
  void Redefinir(int AFd) {
    Fechar();
    FFd = AFd;
  }
  // Gives up ownership without closing.
  int Liberar() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  void Fechar() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

}  // namespace borvan
