// Internal to db/: what a connection holds for the queries run on it (the
// attachment, the transaction reusable queries share, their kept
// statements) and what a query gives back to it.
#pragma once

#include <firebird/Interface.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ambiente.h"
#include "db/cliente_fb.h"
#include "db/conexao.h"

namespace borvan {

namespace fb {

// Something the connection must close before it detaches.
class TRecursoAberto {
 public:
  // Releases what the resource holds on the attachment; never throws.
  virtual void FecharRecurso() noexcept = 0;

 protected:
  ~TRecursoAberto() = default;
};

// A read-only transaction, shared by the queries that hold it; it ends
// (commit, or rollback when the commit fails) with its last holder.
class TTransacaoLeitura {
 public:
  explicit TTransacaoLeitura(Firebird::ITransaction* ATransacao) : FTransacao(ATransacao) {}
  ~TTransacaoLeitura();
  TTransacaoLeitura(const TTransacaoLeitura&) = delete;
  TTransacaoLeitura& operator=(const TTransacaoLeitura&) = delete;

  Firebird::ITransaction* Get() const { return FTransacao.get(); }

 private:
  TRef<Firebird::ITransaction> FTransacao;
};

// Frees a prepared statement (or only drops it when freeing fails); never
// throws.
void LiberarComando(TRef<Firebird::IStatement>& AComando) noexcept;

}  // namespace fb

struct TConexao::TImpl {
  explicit TImpl(TAmbiente& AAmbiente) : FAmbiente(AAmbiente) {}
  TAmbiente& FAmbiente;
  std::string FArquivo;
  std::string FDefinicao;
  std::string FUsuario;
  std::string FSenha;
  fb::TRef<Firebird::IProvider> FProvedor;
  fb::TRef<Firebird::IAttachment> FAnexo;
  // Queries with an open cursor; they are closed before detaching.
  std::vector<fb::TRecursoAberto*> FQueriesAbertas;
  // The transaction reusable queries join; empty until one is needed.
  std::shared_ptr<fb::TTransacaoLeitura> FTransacao;
  // Statements of reusable queries, prepared and idle, by positional text.
  std::map<std::string, fb::TRef<Firebird::IStatement>> FComandos;
  TEstatisticasConexao FEstatisticas;

  // Beyond this many kept statements a text is prepared and freed as if
  // it had not asked to be kept.
  static constexpr size_t KMaximoComandos = 64;

  // Attaches when detached, reading the definition file again. Throws
  // EBorvanErro for the definition, EBancoDados with Firebird's message.
  void Abrir();
  // Closes the open queries, frees the kept statements, ends the shared
  // transaction and detaches; never throws.
  void Fechar() noexcept;
  // REQUIRES: attached. A new read-only read-committed transaction.
  // Throws through AStatus.
  std::shared_ptr<fb::TTransacaoLeitura> NovaTransacao(fb::TStatus& AStatus);
  // REQUIRES: attached. The shared transaction, started when there is
  // none. Throws through AStatus.
  std::shared_ptr<fb::TTransacaoLeitura> Transacao(fb::TStatus& AStatus);
  // After a failure: later queries start a transaction of their own.
  void DescartarTransacao(const std::shared_ptr<fb::TTransacaoLeitura>& ATransacao) noexcept;
  // A kept statement for ASql, taken out of the keeping, or empty.
  fb::TRef<Firebird::IStatement> TomarComando(const std::string& ASql);
  // Keeps AComando for ASql, or frees it; AComando is empty after.
  void DevolverComando(const std::string& ASql, fb::TRef<Firebird::IStatement>& AComando) noexcept;
};

}  // namespace borvan
