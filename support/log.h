// The service's plain-text log "BorvanService.log" beside the executable.
#pragma once

#include <string>

#include "base/ambiente.h"

namespace borvan {

// Stateless appender: every line is appended on its own, with the file
// held exclusively for the write: "hh:mm:ss - LEVEL: text" + CR LF, UTF-8.
class TLog {
 public:
  // The log beside the executable of AAmbiente, which must outlive it.
  explicit TLog(TAmbiente& AAmbiente) : FAmbiente(AAmbiente) {}

  void Info(const std::string& ATexto);
  void Warn(const std::string& ATexto);
  void Error(const std::string& ATexto);

  // Full path of the live log, derived anew at every call.
  std::string GetFullFileName() const;

 private:
  // Throws EBorvanErro naming the file and the system's reason when the
  // file cannot be opened, held or written.
  void Escrever(const char* ANivel, const std::string& ATexto);

  TAmbiente& FAmbiente;
};

// Archives the live log as "BorvanService.old" (overwriting it) and deletes
// the live log when it holds at least 2,097,152 bytes; nothing when it is
// smaller or absent. Throws EBorvanErro when the copy or delete fails.
void RotacionarLog(TAmbiente& AAmbiente, const TLog& ALog);

}  // namespace borvan
