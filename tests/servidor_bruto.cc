#include "tests/servidor_bruto.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/sistema_teste.h"

namespace borvan::teste {

using soquete::TSoquete;

struct TServidorBruto::TEstado {
  std::string Resposta;
  bool Reter = false;
  TSoquete Escuta = soquete::KInvalido;
  std::thread Thread;
  mutable std::mutex Trava;
  std::condition_variable Soltura;
  bool Parando = false;
  std::string Recebido;
  int Conexoes = 0;

  void Servir() {
    for (;;) {
      TSoquete conexao = soquete::Aceitar(Escuta);
      if (conexao == soquete::KInvalido) return;
      {
        // Woken by the destructor, maybe through a connection of its own.
        std::lock_guard<std::mutex> trava(Trava);
        if (Parando) {
          soquete::Fechar(conexao);
          return;
        }
      }
      std::string pedido = LerPedido(conexao);
      {
        std::lock_guard<std::mutex> trava(Trava);
        Recebido = std::move(pedido);
        ++Conexoes;
      }
      for (size_t enviado = 0; enviado < Resposta.size();) {
        long n = soquete::Enviar(conexao, Resposta.data() + enviado, Resposta.size() - enviado);
        if (n <= 0) break;
        enviado += static_cast<size_t>(n);
      }
      if (Reter) {
        std::unique_lock<std::mutex> trava(Trava);
        Soltura.wait(trava, [this] { return Parando; });
      }
      soquete::Fechar(conexao);
    }
  }

  // The header block, then as many body bytes as Content-Length announces.
  static std::string LerPedido(TSoquete AConexao) {
    std::string pedido;
    char bloco[4096];
    size_t fimCabecalho = std::string::npos;
    size_t esperado = 0;
    for (;;) {
      if (fimCabecalho != std::string::npos && pedido.size() >= esperado) return pedido;
      long n = soquete::Receber(AConexao, bloco, sizeof(bloco));
      if (n <= 0) return pedido;
      pedido.append(bloco, static_cast<size_t>(n));
      if (fimCabecalho == std::string::npos && (fimCabecalho = pedido.find("\r\n\r\n")) != std::string::npos) {
        esperado = fimCabecalho + 4;
        size_t campo = pedido.find("\r\nContent-Length: ");
        if (campo != std::string::npos && campo < fimCabecalho) esperado += std::stoul(pedido.substr(campo + 18));
      }
    }
  }
};

TServidorBruto::TServidorBruto(std::string AResposta, bool AReter)
    : FEstado(std::make_unique<TEstado>()) {
  FEstado->Resposta = std::move(AResposta);
  FEstado->Reter = AReter;
  FEstado->Escuta = soquete::Escutar(FPorta);
  FEstado->Thread = std::thread([estado = FEstado.get()] { estado->Servir(); });
}

TServidorBruto::~TServidorBruto() {
  {
    std::lock_guard<std::mutex> trava(FEstado->Trava);
    FEstado->Parando = true;
  }
  FEstado->Soltura.notify_all();
  soquete::DespertarEscuta(FEstado->Escuta);
  FEstado->Thread.join();
  soquete::Fechar(FEstado->Escuta);
}

std::string TServidorBruto::Url(const std::string& ACaminho) const {
  return "http://127.0.0.1:" + std::to_string(FPorta) + ACaminho;
}

std::string TServidorBruto::Recebido() const {
  std::lock_guard<std::mutex> trava(FEstado->Trava);
  return FEstado->Recebido;
}

int TServidorBruto::Conexoes() const {
  std::lock_guard<std::mutex> trava(FEstado->Trava);
  return FEstado->Conexoes;
}

}  // namespace borvan::teste
