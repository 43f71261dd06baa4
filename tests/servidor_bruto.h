// A server on 127.0.0.1, at a free port, that answers every connection
// with the same bytes, exactly as given (any status line, a broken or
// endless answer), then closes it; or, when told to hold, keeps the
// connection open without another byte until destruction: a cloud that
// stalls mid-answer.
#pragma once

#include <memory>
#include <string>

namespace borvan::teste {

class TServidorBruto {
 public:
  // Throws std::runtime_error when it cannot listen.
  explicit TServidorBruto(std::string AResposta, bool AReter = false);
  ~TServidorBruto();
  TServidorBruto(const TServidorBruto&) = delete;
  TServidorBruto& operator=(const TServidorBruto&) = delete;

  int Porta() const { return FPorta; }
  // "http://127.0.0.1:<port>" + ACaminho.
  std::string Url(const std::string& ACaminho) const;
  // The bytes of the last request received (headers and body).
  std::string Recebido() const;
  int Conexoes() const;

 private:
  struct TEstado;
  int FPorta = 0;
  std::unique_ptr<TEstado> FEstado;
};

}  // namespace borvan::teste
