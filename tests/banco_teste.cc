#include "tests/banco_teste.h"

#include <firebird/Interface.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "db/cliente_fb.h"
#include "tests/diretorio_temporario.h"

namespace borvan::teste {

namespace {

using fb::Encerrar;
using fb::Mestre;
using fb::TRef;
using fb::TStatus;

std::string Texto(const Firebird::FbException& AErro) { return fb::TextoStatus(AErro.getStatus()); }

void Desfazer(TRef<Firebird::ITransaction>& ATransacao) noexcept {
  Encerrar(ATransacao, [](Firebird::ITransaction* t, TStatus* s) { t->rollback(s); });
}

std::string NovoCaminho() {
  static std::atomic<unsigned> contador{0};
  std::random_device aleatorio;
  char nome[96];
  std::snprintf(nome, sizeof nome, "/tmp/borvan-%d-%u-%08x.fdb", static_cast<int>(getpid()),
                contador++, aleatorio());
  return nome;
}

}  // namespace

// --- TSessaoBanco ------------------------------------------------------------

struct TSessaoBanco::TImpl {
  TRef<Firebird::IProvider> FProvedor;
  TRef<Firebird::IAttachment> FAnexo;
  TRef<Firebird::ITransaction> FTransacao;  // Iniciar's, open across calls

  ~TImpl() {
    Desfazer(FTransacao);
    Encerrar(FAnexo, [](Firebird::IAttachment* a, TStatus* s) { a->detach(s); });
  }
};

TSessaoBanco::TSessaoBanco(const std::string& ATextoConexao) : TSessaoBanco(ATextoConexao, false) {}

TSessaoBanco::TSessaoBanco(const std::string& ATextoConexao, bool ACriar)
    : FImpl(std::make_unique<TImpl>()) {
  try {
    TStatus status;
    FImpl->FProvedor.reset(Mestre()->getDispatcher());
    fb::TXpb dpb(status, Firebird::IXpbBuilder::DPB);
    dpb->insertString(&status, isc_dpb_user_name, "sysdba");
    dpb->insertString(&status, isc_dpb_password, "quillfern");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    if (ACriar) {
      dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
      dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
      // A test database need not survive a crash: skip synchronous writes.
      dpb->insertInt(&status, isc_dpb_force_write, 0);
    }
    const auto tamanho = dpb->getBufferLength(&status);
    const auto* buffer = dpb->getBuffer(&status);
    FImpl->FAnexo.reset(ACriar
                            ? FImpl->FProvedor->createDatabase(&status, ATextoConexao.c_str(), tamanho, buffer)
                            : FImpl->FProvedor->attachDatabase(&status, ATextoConexao.c_str(), tamanho, buffer));
  } catch (const Firebird::FbException& e) {
    throw std::runtime_error(std::string(ACriar ? "cannot create " : "cannot attach ") + ATextoConexao + ": " +
                             Texto(e));
  }
}

TSessaoBanco::~TSessaoBanco() = default;

void TSessaoBanco::Executar(const std::string& ASql) {
  TRef<Firebird::ITransaction> propria;
  try {
    TStatus status;
    if (!FImpl->FTransacao) propria.reset(FImpl->FAnexo->startTransaction(&status, 0, nullptr));
    Firebird::ITransaction* transacao = propria ? propria.get() : FImpl->FTransacao.get();
    FImpl->FAnexo->execute(&status, transacao, 0, ASql.c_str(), SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                           nullptr);
    if (propria) {
      propria->commit(&status);
      (void)propria.release();  // a successful commit released it
    }
  } catch (const Firebird::FbException& e) {
    Desfazer(propria);
    throw std::runtime_error(Texto(e) + "\nin: " + ASql);
  }
}

void TSessaoBanco::Iniciar() {
  if (FImpl->FTransacao) throw std::logic_error("TSessaoBanco::Iniciar: a transaction is already open");
  try {
    TStatus status;
    FImpl->FTransacao.reset(FImpl->FAnexo->startTransaction(&status, 0, nullptr));
  } catch (const Firebird::FbException& e) {
    throw std::runtime_error(Texto(e));
  }
}

void TSessaoBanco::Confirmar() {
  if (!FImpl->FTransacao) throw std::logic_error("TSessaoBanco::Confirmar: no transaction is open");
  try {
    TStatus status;
    FImpl->FTransacao->commit(&status);
    (void)FImpl->FTransacao.release();
  } catch (const Firebird::FbException& e) {
    throw std::runtime_error(Texto(e));
  }
}

void TSessaoBanco::Apagar() {
  Desfazer(FImpl->FTransacao);
  // A test that left a connection open must not leave the file behind.
  Executar("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
  try {
    TStatus status;
    FImpl->FAnexo->dropDatabase(&status);
    (void)FImpl->FAnexo.release();  // a successful drop released it
  } catch (const Firebird::FbException& e) {
    throw std::runtime_error(Texto(e));
  }
}

// --- TBancoTeste -------------------------------------------------------------

TBancoTeste::TBancoTeste(std::string AServidor) : FServidor(std::move(AServidor)), FCaminho(NovoCaminho()) {
  // The creating constructor is TSessaoBanco's own, hence no make_unique.
  FSessao.reset(new TSessaoBanco(TextoConexao(), true));
}

TBancoTeste::~TBancoTeste() {
  try {
    try {
      FSessao->Apagar();
      return;
    } catch (const std::exception&) {
      // The attachment held may have died with a server that was stopped
      // and started again: a fresh one can still drop the file.
      FSessao.reset();
    }
    TSessaoBanco(TextoConexao()).Apagar();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TBancoTeste: cannot drop %s: %s\n", TextoConexao().c_str(), e.what());
  }
}

void TBancoTeste::Executar(const std::string& ASql) { FSessao->Executar(ASql); }

std::unique_ptr<TSessaoBanco> TBancoTeste::Conectar() const {
  return std::make_unique<TSessaoBanco>(TextoConexao());
}

void TBancoTeste::GravarDefinicao(const std::string& AArquivoIni, const std::string& AServidor) const {
  GravarArquivo(AArquivoIni, "[Borvan]\nDriverID=FB\nServer=" + AServidor + "\nDatabase=" + FCaminho +
                                 "\nCharacterSet=UTF8\n");
}

void TBancoTeste::CriarEsquema(const std::string& AArquivo) {
  std::string texto = LerArquivo(AArquivo);
  texto = texto.substr(0, texto.find("set term"));
  for (size_t comentario; (comentario = texto.find("/*")) != std::string::npos;)
    texto.erase(comentario, texto.find("*/", comentario) + 2 - comentario);
  std::istringstream instrucoes(texto);
  for (std::string instrucao; std::getline(instrucoes, instrucao, ';');) {
    if (instrucao.find_first_not_of(" \r\n\t") != std::string::npos) Executar(instrucao);
  }
}

}  // namespace borvan::teste

// libfbclient keeps, for the life of the process, the big numbers of its
// first SRP login and its character-set converters; LeakSanitizer reports
// them at exit in every test that connects. Nothing else is excused.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libtommath.so\n"
         "leak:iconv_open\n";
}
