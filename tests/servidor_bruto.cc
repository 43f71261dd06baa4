#include "tests/servidor_bruto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace borvan::teste {

struct TServidorBruto::TEstado {
  std::string Resposta;
  bool Reter = false;
  int Escuta = -1;
  std::thread Thread;
  mutable std::mutex Trava;
  std::condition_variable Soltura;
  bool Parando = false;
  std::string Recebido;
  int Conexoes = 0;

  void Servir() {
    for (;;) {
      int conexao = accept(Escuta, nullptr, nullptr);
      if (conexao < 0) return;
      std::string pedido = LerPedido(conexao);
      {
        std::lock_guard<std::mutex> trava(Trava);
        Recebido = std::move(pedido);
        ++Conexoes;
      }
      for (size_t enviado = 0; enviado < Resposta.size();) {
        ssize_t n = send(conexao, Resposta.data() + enviado, Resposta.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0) break;
        enviado += static_cast<size_t>(n);
      }
      if (Reter) {
        std::unique_lock<std::mutex> trava(Trava);
        Soltura.wait(trava, [this] { return Parando; });
      }
      close(conexao);
    }
  }

  // The header block, then as many body bytes as Content-Length announces.
  static std::string LerPedido(int AConexao) {
    std::string pedido;
    char bloco[4096];
    size_t fimCabecalho = std::string::npos;
    size_t esperado = 0;
    for (;;) {
      if (fimCabecalho != std::string::npos && pedido.size() >= esperado) return pedido;
      ssize_t n = recv(AConexao, bloco, sizeof(bloco), 0);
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
  int descritor = socket(AF_INET, SOCK_STREAM, 0);
  if (descritor < 0) throw std::runtime_error("raw server: socket failed");
  int sim = 1;
  setsockopt(descritor, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof(sim));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endereco.sin_port = 0;
  socklen_t tamanho = sizeof(endereco);
  if (bind(descritor, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 || listen(descritor, 8) != 0 ||
      getsockname(descritor, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
    close(descritor);
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  FPorta = ntohs(endereco.sin_port);
  FEstado->Escuta = descritor;
  FEstado->Thread = std::thread([estado = FEstado.get()] { estado->Servir(); });
}

TServidorBruto::~TServidorBruto() {
  {
    std::lock_guard<std::mutex> trava(FEstado->Trava);
    FEstado->Parando = true;
  }
  FEstado->Soltura.notify_all();
  shutdown(FEstado->Escuta, SHUT_RDWR);  // wakes accept()
  FEstado->Thread.join();
  close(FEstado->Escuta);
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
