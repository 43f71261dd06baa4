// A throw-away Firebird database for tests, and attachments of a test's
// own to it (a writer on another thread, a transaction held open).
#pragma once

#include <memory>
#include <string>

namespace borvan::teste {

// One attachment (user sysdba, UTF8) to ATextoConexao, "host[/port]:path".
// Failures throw std::runtime_error with Firebird's message.
class TSessaoBanco {
 public:
  explicit TSessaoBanco(const std::string& ATextoConexao);
  // Rolls back a transaction still open and detaches; never throws.
  ~TSessaoBanco();
  TSessaoBanco(const TSessaoBanco&) = delete;
  TSessaoBanco& operator=(const TSessaoBanco&) = delete;

  // Runs one DDL or DML statement in the transaction opened by Iniciar or,
  // when none is open, in one of its own that is committed at once (and
  // rolled back when the statement fails).
  void Executar(const std::string& ASql);
  // Opens a transaction that later Executar calls join, as a user who has
  // not saved yet. REQUIRES: none open.
  void Iniciar();
  // Commits the transaction opened by Iniciar. REQUIRES: one open.
  void Confirmar();

  // Ends every other attachment to the database and drops it; the session
  // is unusable afterwards.
  void Apagar();

 private:
  friend class TBancoTeste;
  struct TImpl;
  TSessaoBanco(const std::string& ATextoConexao, bool ACriar);
  std::unique_ptr<TImpl> FImpl;
};

// Creates a fresh empty UTF8 database under /tmp on AServidor (the host as
// the client reaches it: "localhost", "127.0.0.1/3051") and drops it on
// destruction, ending any attachment still left to it, also when its
// server was restarted meanwhile. Failures throw std::runtime_error with
// Firebird's message.
class TBancoTeste {
 public:
  explicit TBancoTeste(std::string AServidor = "localhost");
  ~TBancoTeste();
  TBancoTeste(const TBancoTeste&) = delete;
  TBancoTeste& operator=(const TBancoTeste&) = delete;

  // Runs one DDL or DML statement in a transaction of its own and commits.
  void Executar(const std::string& ASql);
  // A new attachment of its own, for work that must not share this one's.
  std::unique_ptr<TSessaoBanco> Conectar() const;

  // The database file path on the server.
  const std::string& Caminho() const { return FCaminho; }
  const std::string& Servidor() const { return FServidor; }
  // Servidor() + ":" + Caminho().
  std::string TextoConexao() const { return FServidor + ":" + FCaminho; }
  // Writes AArquivoIni with a [Borvan] section for this database on the
  // server host AServidor (the service's view of the host may differ from
  // the test's, as with a port given through FIREBIRD's firebird.conf).
  void GravarDefinicao(const std::string& AArquivoIni,
                       const std::string& AServidor = "localhost") const;
  // Creates the tables and indexes of the schema file AArquivo (what comes
  // before its triggers), one statement at a time.
  void CriarEsquema(const std::string& AArquivo);

 private:
  std::string FServidor;
  std::string FCaminho;
  std::unique_ptr<TSessaoBanco> FSessao;
};

}  // namespace borvan::teste
