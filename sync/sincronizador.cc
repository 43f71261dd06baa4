#include "sync/sincronizador.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "base/erros.h"

namespace borvan {
namespace {

// First load (mark 0) against any later run: the two statements a path
// may run, which differ where the entity puts a first-load window in.
constexpr int32_t MARCA_SEGUINTE = 1;

// A block of rows handed from the thread that fetches them to the one
// that writes them: at most this many rows, and this many bytes of rows
// and blobs unless a single row is larger.
constexpr size_t LINHAS_POR_BLOCO = 100;
constexpr size_t BYTES_POR_BLOCO = 1024 * 1024;

// The rows of an open query, fetched and copied ahead on a thread of its
// own, which alone uses the query (and so the connection) until
// destruction. At most three blocks exist: the one being fetched, one
// waiting, and the one being read.
class TBuscaAdiante final : public TFonteLinhas {
 public:
  // Starts fetching. AQuery must stay open and untouched by anyone else
  // until destruction.
  explicit TBuscaAdiante(TQuery& AQuery) : FQuery(AQuery), FThread([this] { Buscar(); }) {}
  // Stops the fetching (after the row at hand) and waits for its thread.
  ~TBuscaAdiante() override {
    {
      std::lock_guard trava(FTrava);
      FParar = true;
    }
    FMudou.notify_all();
    FThread.join();
  }
  TBuscaAdiante(const TBuscaAdiante&) = delete;
  TBuscaAdiante& operator=(const TBuscaAdiante&) = delete;

  // The rows in order; a fetch that failed throws here once the rows
  // fetched before it were read.
  const TLinha* Proxima() override {
    while (FPosicao == FLendo.Quantidade) {
      if (FLendo.Erro) std::rethrow_exception(FLendo.Erro);
      if (FLendo.Fim) return nullptr;
      std::unique_lock trava(FTrava);
      FMudou.wait(trava, [this] { return FTemPronto; });
      std::swap(FLendo, FPronto);
      FTemPronto = false;
      FPosicao = 0;
      FMudou.notify_all();
    }
    return &FLendo.Linhas[FPosicao++];
  }

 private:
  struct TBloco {
    std::vector<TLinhaCopiada> Linhas;  // the first Quantidade are the block's
    size_t Quantidade = 0;
    bool Fim = false;  // no row after these
    std::exception_ptr Erro;  // the fetch after these rows failed
  };

  void Buscar() {
    TBloco bloco;
    try {
      do {
        bloco.Quantidade = 0;
        for (size_t bytes = 0;
             !FQuery.Eof() && bloco.Quantidade < LINHAS_POR_BLOCO && bytes < BYTES_POR_BLOCO && !FParar;) {
          if (bloco.Linhas.size() == bloco.Quantidade) bloco.Linhas.emplace_back();
          TLinhaCopiada& linha = bloco.Linhas[bloco.Quantidade++];
          FQuery.Copiar(linha);
          bytes += linha.Tamanho();
          FQuery.Proximo();
        }
        bloco.Fim = FQuery.Eof();
      } while (Entregar(bloco) && !bloco.Fim);
    } catch (...) {
      bloco.Erro = std::current_exception();
      bloco.Fim = true;
      Entregar(bloco);
    }
  }

  // Waits until the block before was taken and hands ABloco over, taking
  // back one already read; false when told to stop.
  bool Entregar(TBloco& ABloco) {
    std::unique_lock trava(FTrava);
    FMudou.wait(trava, [this] { return !FTemPronto || FParar; });
    if (FParar) return false;
    std::swap(FPronto, ABloco);
    FTemPronto = true;
    FMudou.notify_all();
    return true;
  }

  TQuery& FQuery;
  std::mutex FTrava;
  std::condition_variable FMudou;
  TBloco FPronto;  // handed over, while FTemPronto
  bool FTemPronto = false;
  std::atomic<bool> FParar{false};  // set under FTrava, read also without it
  TBloco FLendo;  // the reader's, FPosicao rows of it read
  size_t FPosicao = 0;
  std::thread FThread;  // last: starts once the rest is in place
};

// Posts one batch at a time on a thread of its own, so that the caller
// reads the next batch while the cloud answers. Only that thread uses the
// cloud client while a post is on the wire; the database and the log stay
// with the caller.
class TEnvioLotes {
 public:
  // Borrows the client, which must outlive it. Destruction waits for the
  // post on the wire (a future of std::async does), so no post outlives
  // the run.
  TEnvioLotes(TClienteNuvem& ACliente, const char* ARecurso) : FCliente(ACliente), FRecurso(ARecurso) {}

  // Starts posting ACorpo, a batch of AObjetos objects.
  // REQUIRES: no post on the wire (Aguardar since the last Postar).
  void Postar(std::string ACorpo, int AObjetos) {
    FObjetos = AObjetos;
    FEnvio = std::async(std::launch::async,
                        [this, corpo = std::move(ACorpo)]() mutable { FCliente.Enviar(FRecurso, std::move(corpo)); });
  }

  // Waits for the post on the wire and returns its objects, accepted; 0
  // when none was on the wire. Throws the post's failure.
  int Aguardar() {
    if (!FEnvio.valid()) return 0;
    FEnvio.get();
    return std::exchange(FObjetos, 0);
  }

 private:
  TClienteNuvem& FCliente;
  const std::string FRecurso;
  std::future<void> FEnvio;
  int FObjetos = 0;
};

}  // namespace

std::string SqlMaxCodigoAtualizacao(const TEntidade& AEntidade) {
  return "select MAX(COD_ATUALIZACAO)" + std::string("  from ") + AEntidade.Tabela +
         " where EMPRESA = :EMPRESA" + AEntidade.FiltroMaximo;
}

std::string SqlAlteracaoLocal(const TEntidade& AEntidade) {
  return SqlMaxCodigoAtualizacao(AEntidade) + " and COD_ATUALIZACAO > :COD_ATUALIZACAO";
}

std::string SqlMaximoDesde(const TEntidade& AEntidade) {
  return SqlMaxCodigoAtualizacao(AEntidade) + " and COD_ATUALIZACAO >= :COD_ATUALIZACAO";
}

void AbrirEnvio(TQuery& AQuery, const TCaminho& ACaminho, int32_t ALocalId, int32_t AMarca,
                const TDataHora& AAgora) {
  std::string sql = ACaminho.Instrucao(AMarca, AAgora);
  // Two entities put the limit into the text instead.
  const bool temLimite = sql.find(":COD_ATUALIZACAO") != std::string::npos;
  AQuery.SetSql(std::move(sql));
  AQuery.ParamSmallInt("EMPRESA", ALocalId);
  if (temLimite) AQuery.ParamInteger("COD_ATUALIZACAO", AMarca);
  AQuery.Abrir();
}

std::vector<TInstrucaoSincronizacao> Instrucoes(const TEntidade& AEntidade, TNuvem ANuvem,
                                                const TDataHora& AAgora) {
  const TCaminho* caminho = AEntidade.Caminho(ANuvem);
  if (caminho == nullptr) return {};
  if (caminho->ExecutarProprio != nullptr) return {{caminho->Leitura, caminho->Instrucao(0, AAgora)}};
  std::vector<TInstrucaoSincronizacao> instrucoes{
      {"decisão (linhas acima da marca)", SqlAlteracaoLocal(AEntidade)},
      {"decisão (máximo local)", SqlMaxCodigoAtualizacao(AEntidade)},
  };
  std::string primeiraCarga = caminho->Instrucao(0, AAgora);
  std::string seguintes = caminho->Instrucao(MARCA_SEGUINTE, AAgora);
  if (primeiraCarga == seguintes) {
    instrucoes.push_back({"envio", std::move(seguintes)});
  } else {
    instrucoes.push_back({"envio (primeira carga)", std::move(primeiraCarga)});
    instrucoes.push_back({"envio", std::move(seguintes)});
  }
  return instrucoes;
}

TSincronizador::TSincronizador(TConexao& AConexao, TEmpresa& AEmpresa, TLog& ALog, const TAcessoNuvem& ANuvem)
    : FConexao(AConexao), FEmpresa(AEmpresa), FLog(ALog), FNuvem(ANuvem) {}

void TSincronizador::Executar(const TEntidade& AEntidade, TNuvem ANuvem) {
  const TCaminho* caminho = AEntidade.Caminho(ANuvem);
  if (caminho == nullptr) return;
  if (caminho->ExecutarProprio != nullptr) {
    caminho->ExecutarProprio(*this, AEntidade, ANuvem);
  } else {
    ExecutarLinhas(AEntidade, *caminho, ANuvem);
  }
}

int32_t TSincronizador::MaxCodigoAtualizacaoLocal(const TEntidade& AEntidade) {
  TQuery query(FConexao);
  query.SetSql(SqlMaxCodigoAtualizacao(AEntidade));
  query.ParamSmallInt("EMPRESA", FEmpresa.LocalId);
  query.Abrir();
  return query.Eof() ? 0 : query.Inteiro(0);
}

bool TSincronizador::HaAlteracaoLocal(const TEntidade& AEntidade, int32_t AMarca) {
  // A negative mark stands above a company without rows (whose maximum
  // reads as 0): only the maximum of all rows can tell.
  if (AMarca < 0) return MaxCodigoAtualizacaoLocal(AEntidade) > AMarca;
  // The maximum of the rows above the limit: above the mark exactly when
  // the maximum of all rows is. With mark 0 the answer is not needed, and
  // a limit no 32-bit code passes reads nothing.
  const int32_t limite = AMarca == 0 ? std::numeric_limits<int32_t>::max() : AMarca;
  int32_t acima = 0;
  try {
    TQuery query(FConexao);
    query.Reutilizavel();  // the same text for every company, every tick
    query.SetSql(SqlAlteracaoLocal(AEntidade));
    query.ParamSmallInt("EMPRESA", FEmpresa.LocalId);
    query.ParamInteger("COD_ATUALIZACAO", limite);
    query.Abrir();
    acima = query.Eof() ? 0 : query.Inteiro(0);
  } catch (const EBancoDados&) {
    // The statement failed on an open connection (a missing table or
    // column): the local maximum fails the same way, with the words that
    // name what is missing where it always did.
    if (!FConexao.Aberta()) throw;
    acima = MaxCodigoAtualizacaoLocal(AEntidade);
  }
  return AMarca == 0 || acima > AMarca;
}

void TSincronizador::ExecutarLinhas(const TEntidade& AEntidade, const TCaminho& ACaminho, TNuvem ANuvem) {
  int32_t& marca = FEmpresa.Marca(AEntidade);
  if (marca == 0) {
    const int nuvem = TClienteNuvem(FNuvem, ANuvem).MaxCodigoAtualizacao(ACaminho.Recurso.Consulta, FEmpresa.Id);
    // Not a whole number: ask again next run, say nothing.
    if (nuvem == -1) return;
    marca = nuvem;
  }
  if (!HaAlteracaoLocal(AEntidade, marca)) return;

  FLog.Info(ACaminho.TextoAbertura + FEmpresa.Id);
  EnviarLotes(AEntidade, ACaminho, ANuvem);
  FLog.Info(ACaminho.TextoFechamento + std::to_string(marca));
}

void TSincronizador::EnviarLotes(const TEntidade& AEntidade, const TCaminho& ACaminho, TNuvem ANuvem) {
  int32_t& marca = FEmpresa.Marca(AEntidade);
  TQuery query(FConexao);
  AbrirEnvio(query, ACaminho, FEmpresa.LocalId, marca, FNuvem.Ambiente.Agora());
  const int codAtualizacao = query.Indice("COD_ATUALIZACAO");
  TClienteNuvem cliente(FNuvem, ANuvem);
  TBuscaAdiante busca(query);
  TLeitorLotes leitor(busca, codAtualizacao, ACaminho, FEmpresa);
  TEnvioLotes envio(cliente, ACaminho.Recurso.Envio);
  TJsonEscritor lote;
  for (;;) {
    int contagem = 0;
    try {
      contagem = leitor.Proximo(lote);
    } catch (...) {
      // The post on the wire came first: the run ends after its answer,
      // and with its failure when it failed.
      FObjetosEnviados += envio.Aguardar();
      throw;
    }
    // Each batch goes only after the one before was accepted, and the
    // line of a batch comes just before its post.
    FObjetosEnviados += envio.Aguardar();
    if (contagem == 0) break;
    if (ACaminho.RegistrarLotes) FLog.Info(lote.Conteudo());
    envio.Postar(lote.Extrair(), contagem);
  }
  marca = leitor.Ultimo();
}

int TLeitorLotes::Proximo(TJsonEscritor& ALote) {
  ALote.Limpar();
  int contagem = 0;
  for (;;) {
    if (!FPendente) {
      const TLinha* linha = FFonte.Proxima();
      if (linha == nullptr) break;
      FObjeto.Limpar();
      FObjeto.IniciarObjeto();
      FLinha.ProximaLinha(*linha);
      FCaminho.Montar(FLinha, FEmpresa);
      FObjeto.FinalizarObjeto();
      FCodigoObjeto = linha->Inteiro(FCodAtualizacao);
      // The batch with this row, its comma and the closing bracket.
      if (contagem > 0 && ALote.Conteudo().size() + FObjeto.Conteudo().size() + 2 > TAMANHO_LOTE_BYTES) {
        FPendente = true;
        break;
      }
    }
    FPendente = false;
    if (contagem == 0) ALote.IniciarArray();
    ALote.Valor(FObjeto);
    ++contagem;
    FUltimo = FCodigoObjeto;
    if (contagem == TAMANHO_LOTE) break;
  }
  if (contagem > 0) ALote.FinalizarArray();
  return contagem;
}

}  // namespace borvan
