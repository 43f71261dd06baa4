// Puts one TNuvemLocal on HTTP at 127.0.0.1: "/controle/..." goes to its
// control commands, every other request to TNuvemLocal::Atender. The
// faults only a transport can carry out (a held answer, an answer cut
// halfway, a stall the test releases) happen here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/nuvem_local/nuvem_local.h"

namespace httplib {
class Server;
}

namespace borvan {

class TServidorNuvem {
 public:
  // ANuvem must outlive this object.
  explicit TServidorNuvem(TNuvemLocal& ANuvem);
  // Stops serving and waits for the serving thread.
  ~TServidorNuvem();
  TServidorNuvem(const TServidorNuvem&) = delete;
  TServidorNuvem& operator=(const TServidorNuvem&) = delete;

  // Binds 127.0.0.1:APorta (0: any free port) and returns the bound port.
  // Throws EBorvanErro when the port cannot be bound.
  int Ligar(int APorta);
  // REQUIRES: Ligar succeeded. Serves on a thread of its own; returns once
  // it is accepting, so Parar never misses it.
  void Iniciar();
  // Idempotent. Held answers are let go first.
  void Parar();

  // While held, every request reaches the cloud (which records and
  // answers it) and its answer then waits until Liberar or Parar: a cloud
  // that stalls.
  void Reter();
  void Liberar();

 private:
  // Waits while held, and then ATempo; a stop ends both waits.
  void Aguardar(std::chrono::milliseconds ATempo);

  TNuvemLocal& FNuvem;
  std::unique_ptr<httplib::Server> FServidor;
  std::thread FThread;

  std::mutex FTrava;
  std::condition_variable FSoltura;
  bool FRetido = false;
  bool FParando = false;
};

}  // namespace borvan
