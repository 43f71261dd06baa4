#include "db/conexao.h"

#include "base/erros.h"
#include "db/cliente_fb.h"
#include "db/conexao_impl.h"
#include "db/ini.h"

namespace borvan {

using fb::Chamar;
using fb::Encerrar;
using fb::TRef;
using fb::TStatus;

namespace fb {

TTransacaoLeitura::~TTransacaoLeitura() {
  // Read-only: commit and rollback are the same; rollback when commit fails.
  Encerrar(FTransacao, [](Firebird::ITransaction* t, TStatus* s) {
    try {
      t->commit(s);
    } catch (const Firebird::FbException&) {
      t->rollback(s);
    }
  });
}

void LiberarComando(TRef<Firebird::IStatement>& AComando) noexcept {
  Encerrar(AComando, [](Firebird::IStatement* c, TStatus* s) { c->free(s); });
}

}  // namespace fb

void TConexao::TImpl::Abrir() {
  if (FAnexo) return;
  const TDefinicaoConexao definicao = TDefinicaoConexao::Ler(FAmbiente, FArquivo, FDefinicao);
  Chamar([&] {
    TStatus status;
    if (!FProvedor) FProvedor.reset(fb::Mestre()->getDispatcher());
    fb::TXpb dpb(status, Firebird::IXpbBuilder::DPB);
    dpb->insertString(&status, isc_dpb_user_name, FUsuario.c_str());
    dpb->insertString(&status, isc_dpb_password, FSenha.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, definicao.CharacterSet.c_str());
    FAnexo.reset(FProvedor->attachDatabase(&status, definicao.TextoConexao().c_str(),
                                           dpb->getBufferLength(&status), dpb->getBuffer(&status)));
  });
  ++FEstatisticas.Conexoes;
}

void TConexao::TImpl::Fechar() noexcept {
  while (!FQueriesAbertas.empty()) FQueriesAbertas.back()->FecharRecurso();
  for (auto& [sql, comando] : FComandos) fb::LiberarComando(comando);
  FComandos.clear();
  // Every query is closed: this was the last holder.
  FTransacao.reset();
  Encerrar(FAnexo, [](Firebird::IAttachment* a, TStatus* s) { a->detach(s); });
}

std::shared_ptr<fb::TTransacaoLeitura> TConexao::TImpl::Transacao(TStatus& AStatus) {
  if (!FTransacao) FTransacao = NovaTransacao(AStatus);
  return FTransacao;
}

std::shared_ptr<fb::TTransacaoLeitura> TConexao::TImpl::NovaTransacao(TStatus& AStatus) {
  fb::TXpb tpb(AStatus, Firebird::IXpbBuilder::TPB);
  tpb->insertTag(&AStatus, isc_tpb_read);
  tpb->insertTag(&AStatus, isc_tpb_read_committed);
  tpb->insertTag(&AStatus, isc_tpb_rec_version);
  tpb->insertTag(&AStatus, isc_tpb_nowait);
  TRef<Firebird::ITransaction> transacao(
      FAnexo->startTransaction(&AStatus, tpb->getBufferLength(&AStatus), tpb->getBuffer(&AStatus)));
  ++FEstatisticas.Transacoes;
  return std::make_shared<fb::TTransacaoLeitura>(transacao.release());
}

void TConexao::TImpl::DescartarTransacao(
    const std::shared_ptr<fb::TTransacaoLeitura>& ATransacao) noexcept {
  if (FTransacao == ATransacao) FTransacao.reset();
}

TRef<Firebird::IStatement> TConexao::TImpl::TomarComando(const std::string& ASql) {
  TRef<Firebird::IStatement> comando;
  const auto item = FComandos.find(ASql);
  if (item != FComandos.end()) {
    comando = std::move(item->second);
    FComandos.erase(item);
  }
  return comando;
}

void TConexao::TImpl::DevolverComando(const std::string& ASql,
                                      TRef<Firebird::IStatement>& AComando) noexcept {
  try {
    // Two open queries of the same text: the second one's is not kept.
    if (FAnexo && FComandos.size() < KMaximoComandos && !FComandos.count(ASql)) {
      FComandos.emplace(ASql, std::move(AComando));
      return;
    }
  } catch (...) {
  }
  fb::LiberarComando(AComando);
}

TConexao::TConexao(TAmbiente& AAmbiente, std::string AArquivoDefinicoes, std::string ADefinicao,
                   std::string AUsuario, std::string ASenha)
    : FImpl(std::make_unique<TImpl>(AAmbiente)) {
  FImpl->FArquivo = std::move(AArquivoDefinicoes);
  FImpl->FDefinicao = std::move(ADefinicao);
  FImpl->FUsuario = std::move(AUsuario);
  FImpl->FSenha = std::move(ASenha);
}

TConexao::~TConexao() { FImpl->Fechar(); }

void TConexao::Abrir() { FImpl->Abrir(); }
void TConexao::Fechar() { FImpl->Fechar(); }
bool TConexao::Aberta() const { return FImpl->FAnexo != nullptr; }
const TEstatisticasConexao& TConexao::Estatisticas() const { return FImpl->FEstatisticas; }

std::string TConexao::Servidor() const {
  return TDefinicaoConexao::Ler(FImpl->FAmbiente, FImpl->FArquivo, FImpl->FDefinicao).Server;
}

}  // namespace borvan
