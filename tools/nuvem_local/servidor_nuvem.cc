#include "tools/nuvem_local/servidor_nuvem.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/erros.h"

namespace borvan {
namespace {

// httplib adds these to the request's headers; no client sent them.
bool CabecalhoSintetico(const std::string& ANome) {
  for (const char* LNome : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"})
    if (ANome == LNome) return true;
  return false;
}

TRequisicaoRecebida Recebida(const httplib::Request& APedido) {
  TRequisicaoRecebida LRequisicao;
  LRequisicao.Metodo = APedido.method;
  LRequisicao.Caminho = APedido.target.empty() ? APedido.path : APedido.target;
  for (const auto& [LNome, LValor] : APedido.headers)
    if (!CabecalhoSintetico(LNome)) LRequisicao.Cabecalhos.emplace_back(LNome, LValor);
  LRequisicao.Corpo = APedido.body;
  LRequisicao.Conexao = APedido.remote_port;
  return LRequisicao;
}

}  // namespace

TServidorNuvem::TServidorNuvem(TNuvemLocal& ANuvem)
    : FNuvem(ANuvem), FServidor(std::make_unique<httplib::Server>()) {
  const auto LAtender = [this](const httplib::Request& APedido, httplib::Response& AResposta) {
    TRespostaNuvem LResposta;
    if (APedido.path.rfind("/controle/", 0) == 0) {
      std::map<std::string, std::string> LParametros;
      for (const auto& [LNome, LValor] : APedido.params) LParametros.emplace(LNome, LValor);
      try {
        LResposta = FNuvem.Controlar(APedido.method, APedido.path.substr(10), LParametros);
      } catch (const std::exception& E) {
        LResposta = {500, E.what()};
        FNuvem.Imprimir(std::string(NomeNuvem(FNuvem.Nuvem())) + " " + APedido.method + " " + APedido.path +
                        " -> 500 " + E.what());
      }
    } else {
      LResposta = FNuvem.Atender(Recebida(APedido));
    }
    Aguardar(LResposta.Retencao);
    AResposta.status = LResposta.Status;
    if (!LResposta.Cortar) {
      AResposta.set_content(LResposta.Corpo, LResposta.Tipo.c_str());
      return;
    }
    // Promises the whole body, sends half of it and gives up: the library
    // then closes the connection, and the client sees a broken transfer.
    auto LCorpo = std::make_shared<std::string>(LResposta.Corpo.empty() ? std::string("ok") : LResposta.Corpo);
    AResposta.set_content_provider(LCorpo->size() + 16, LResposta.Tipo,
                                   [LCorpo](size_t, size_t, httplib::DataSink& ASaida) {
                                     ASaida.write(LCorpo->data(), LCorpo->size() / 2);
                                     return false;
                                   });
  };
  // Without SO_REUSEPORT (the library's default sets it) a second instance
  // on the same port fails to start instead of silently sharing the
  // requests with the first. Windows' SO_REUSEADDR would allow just that
  // sharing; its exclusive use is the safe choice there.
  FServidor->set_socket_options([](socket_t ASocket) {
#ifdef _WIN32
    BOOL LSim = TRUE;
    setsockopt(ASocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&LSim), sizeof LSim);
#else
    int LSim = 1;
    setsockopt(ASocket, SOL_SOCKET, SO_REUSEADDR, &LSim, sizeof LSim);
#endif
  });
  // An idle kept-alive connection holds the stop for up to this long.
  FServidor->set_keep_alive_timeout(1);
  // A client keeps its connection however many requests it sends, so that
  // a long run of posts measures the sender, not reconnections.
  FServidor->set_keep_alive_max_count(1u << 30);
  // The control commands carry no body, so a bare "curl -X POST" (no
  // Content-Length) must not be turned away before it reaches them.
  FServidor->set_pre_routing_handler([LAtender](const httplib::Request& APedido, httplib::Response& AResposta) {
    if (APedido.path.rfind("/controle/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
    LAtender(APedido, AResposta);
    return httplib::Server::HandlerResponse::Handled;
  });
  FServidor->Get(".*", LAtender);
  FServidor->Post(".*", LAtender);
  FServidor->Put(".*", LAtender);
  FServidor->Patch(".*", LAtender);
  FServidor->Delete(".*", LAtender);
}

TServidorNuvem::~TServidorNuvem() { Parar(); }

int TServidorNuvem::Ligar(int APorta) {
  int LPorta = APorta;
  if (APorta == 0)
    LPorta = FServidor->bind_to_any_port("127.0.0.1");
  else if (!FServidor->bind_to_port("127.0.0.1", APorta))
    LPorta = -1;
  if (LPorta < 0) {
    throw EBorvanErro(std::string("Não foi possível escutar em 127.0.0.1:") + std::to_string(APorta) + " (" +
                      NomeNuvem(FNuvem.Nuvem()) + "); a porta está ocupada?");
  }
  return LPorta;
}

void TServidorNuvem::Iniciar() {
  FThread = std::thread([this] { FServidor->listen_after_bind(); });
  // The server ignores a stop that comes before it starts running.
  const auto LLimite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FServidor->is_running() && std::chrono::steady_clock::now() < LLimite)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TServidorNuvem::Parar() {
  // The server waits for the answers in progress: let the held ones go.
  {
    std::lock_guard LTrava(FTrava);
    FParando = true;
  }
  FSoltura.notify_all();
  if (FServidor) FServidor->stop();
  if (FThread.joinable()) FThread.join();
}

void TServidorNuvem::Reter() {
  std::lock_guard LTrava(FTrava);
  FRetido = true;
}

void TServidorNuvem::Liberar() {
  {
    std::lock_guard LTrava(FTrava);
    FRetido = false;
  }
  FSoltura.notify_all();
}

void TServidorNuvem::Aguardar(std::chrono::milliseconds ATempo) {
  std::unique_lock LTrava(FTrava);
  FSoltura.wait(LTrava, [this] { return !FRetido || FParando; });
  if (ATempo.count() > 0) FSoltura.wait_for(LTrava, ATempo, [this] { return FParando; });
}

}  // namespace borvan
