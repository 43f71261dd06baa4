// Our small layer over libfbclient's object-oriented API: the connection
// the queries run on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/ambiente.h"

namespace borvan {

// What one connection did since it was created; cheap counters for
// measurements and tests.
struct TEstatisticasConexao {
  uint64_t Conexoes = 0;    // attachments made
  uint64_t Consultas = 0;   // statements executed (TQuery::Abrir)
  uint64_t Linhas = 0;      // rows fetched
  uint64_t Preparos = 0;    // statements prepared (the others came prepared)
  uint64_t Transacoes = 0;  // transactions started
};

// The service's connection to the back-office database. Opens on first use
// (Abrir or a query's Abrir) and is closed explicitly; the definition file
// is read again at every open.
//
// For queries that run the same short text again and again
// (TQuery::Reutilizavel) it keeps, until Fechar, their prepared statements
// and one read-only read-committed transaction they share.
class TConexao {
 public:
  // AArquivoDefinicoes: path of ConnectionDefs.ini, read through
  // AAmbiente (which must outlive the connection); ADefinicao: section.
  TConexao(TAmbiente& AAmbiente, std::string AArquivoDefinicoes, std::string ADefinicao,
           std::string AUsuario, std::string ASenha);
  ~TConexao();
  TConexao(const TConexao&) = delete;
  TConexao& operator=(const TConexao&) = delete;

  // Connects when closed. Throws EBorvanErro/EBancoDados with the reason.
  void Abrir();
  // Closes the queries still open on it, frees the statements it kept,
  // ends the shared transaction and disconnects; never throws.
  void Fechar();
  bool Aberta() const;
  // The Server text of the definition as configured (reads the file).
  std::string Servidor() const;
  const TEstatisticasConexao& Estatisticas() const;

 private:
  friend class TQuery;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace borvan
