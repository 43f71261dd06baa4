// While one batch waits for the cloud's answer, the next is read and
// written, and only that one: one request on the wire, posts in order,
// each only after the one before was accepted, a batch's line just before
// its post. A failure, of the post on the wire or of the read ahead, ends
// the run as the batches one after the other did: the same requests, the
// same lines, the same mark, the failure that came first in row order.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/erros.h"
#include "tests/sincronizacao_teste.h"

namespace borvan {
namespace {

using namespace std::chrono_literals;

// Rows the entity below has written into batches: how far the reading got
// while a post waits for its answer. The rows are written on the run's
// thread, the posts answered on another.
std::atomic<int> GEscritas{0};

// Row-based, each batch logged before its post. V fails the fetch of the
// row whose COD_ATUALIZACAO is 950 (a division by zero on the server).
constexpr TEntidade LINHAS{
    .Nome = "Linhas",
    .Tabela = "LINHAS",
    .Lumio = TCaminho{
        .Recurso = {"produtos/maxCodAtualizacao/empresa/", "produtos"},
        .TextoAbertura = "Atualizando linhas... Empresa: ",
        .TextoFechamento = "Linhas atualizadas. MaxCodAtualizacao: ",
        .Sql = "select COD_ATUALIZACAO, V from LINHAS where EMPRESA = :EMPRESA"
               " and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
          L.Inteiro("v", "V");
          GEscritas.fetch_add(1);
        },
        .RegistrarLotes = true,
    },
};

class EnvioSobrepostoTeste : public teste::TSincronizacaoTeste {
 protected:
  EnvioSobrepostoTeste() {
    Banco.Executar(
        "create table LINHAS (EMPRESA smallint, COD_ATUALIZACAO integer,"
        " V computed by (1 / (COD_ATUALIZACAO - 950)))");
    GEscritas = 0;
  }

  // Rows of company 1 with COD_ATUALIZACAO ADe..AAte.
  void Inserir(int ADe, int AAte) {
    Banco.Executar("execute block as declare i integer = " + std::to_string(ADe) + "; begin while (i <= " +
                   std::to_string(AAte) +
                   ") do begin insert into LINHAS (EMPRESA, COD_ATUALIZACAO) values (1, :i); i = i + 1; end end");
  }

  // The run from AMarca; the error it ended with, "" when none.
  std::string Executar(int32_t AMarca, int* AEnviados = nullptr) {
    Empresa.Marca(LINHAS) = AMarca;
    TSincronizador sincronizador(Conexao, Empresa, Log, Nuvem);
    std::string erro;
    try {
      sincronizador.Executar(LINHAS, TNuvem::Lumio);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    if (AEnviados) *AEnviados = sincronizador.ObjetosEnviados();
    return erro;
  }

  // Waits, 10 s at most, until AQuantas rows were written; false when
  // they never were (the run did not read ahead).
  static bool AguardarEscritas(int AQuantas) {
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (GEscritas < AQuantas) {
      if (std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // The bodies Lumio received, in order.
  std::vector<std::string> Corpos() const {
    std::vector<std::string> corpos;
    for (const auto& post : Filtrar(Lumio, "POST")) corpos.push_back(post.Corpo);
    return corpos;
  }
  // The opening line, a line per body, and the closing line when given.
  std::vector<std::string> LinhasEsperadas(const std::string& AFechamento = "") const {
    std::vector<std::string> linhas = {"INFO: Atualizando linhas... Empresa: emp-7"};
    for (const auto& corpo : Corpos()) linhas.push_back("INFO: " + corpo);
    if (!AFechamento.empty()) linhas.push_back("INFO: Linhas atualizadas. MaxCodAtualizacao: " + AFechamento);
    return linhas;
  }
};

TEST_F(EnvioSobrepostoTeste, EnquantoUmLoteEsperaARespostaOProximoELidoESoEle) {
  Inserir(1001, 2700);
  std::mutex trava;
  int noFio = 0, maisNoFio = 0, posts = 0;
  std::vector<int> escritasNaResposta;
  // At the post and at its answer, the batch's line is the log's last.
  std::vector<bool> ultimaLinhaEraOCorpo;
  Lumio.RespondaCom([&](const std::string&, const std::string&, const std::string& ACorpo) {
    int post;
    {
      std::lock_guard bloqueio(trava);
      post = ++posts;
      maisNoFio = std::max(maisNoFio, ++noFio);
      const auto linhas = LinhasLog();
      ultimaLinhaEraOCorpo.push_back(!linhas.empty() && linhas.back() == "INFO: " + ACorpo);
    }
    // The batch after this one, and no further: 1,700 rows in four.
    AguardarEscritas(std::min((post + 1) * 500, 1700));
    std::this_thread::sleep_for(20ms);
    std::lock_guard bloqueio(trava);
    escritasNaResposta.push_back(GEscritas.load());
    const auto linhas = LinhasLog();
    ultimaLinhaEraOCorpo.push_back(!linhas.empty() && linhas.back() == "INFO: " + ACorpo);
    --noFio;
    return teste::TRespostaNuvem{200, ""};
  });

  EXPECT_EQ(Executar(1000), "");

  const std::vector<std::vector<int>> lotes = {
      Sequencia(1001, 1500), Sequencia(1501, 2000), Sequencia(2001, 2500), Sequencia(2501, 2700)};
  EXPECT_EQ(Lotes(Filtrar(Lumio, "POST")), lotes);
  EXPECT_EQ(escritasNaResposta, (std::vector<int>{1000, 1500, 1700, 1700}));
  EXPECT_EQ(maisNoFio, 1);
  EXPECT_EQ(ultimaLinhaEraOCorpo, std::vector<bool>(8, true));
  EXPECT_EQ(LinhasLog(), LinhasEsperadas("2700"));
  EXPECT_EQ(Empresa.Marca(LINHAS), 2700);
}

// The batch after the failed one is already written when the failure
// comes: it is neither logged nor posted, nothing more is read, and the
// mark stays.
TEST_F(EnvioSobrepostoTeste, FalhaDoEnvioComOProximoLoteProntoEncerraARun) {
  struct TCaso {
    const char* Caso;
    int Falha;  // the post that fails
    teste::TRespostaNuvem Resposta;
    std::string Erro;
  };
  teste::TRespostaNuvem cortada;
  cortada.Cortar = true;
  const TCaso casos[] = {
      {"primeiro recusado", 1, {400, "lote recusado"}, "lote recusado"},
      {"segundo sem resposta", 2, cortada, "REST request failed: the stand-in cut its answer short"},
  };
  Inserir(1001, 2700);
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    Lumio.Limpar();
    if (Ambiente.ArquivoExiste(Log.GetFullFileName())) Ambiente.ExcluirArquivo(Log.GetFullFileName());
    GEscritas = 0;
    std::atomic<int> posts{0};
    std::atomic<bool> adiante{false};
    Lumio.RespondaCom([&](const std::string&, const std::string&, const std::string&) {
      if (++posts < caso.Falha) return teste::TRespostaNuvem{200, ""};
      adiante = AguardarEscritas((caso.Falha + 1) * 500);
      return caso.Resposta;
    });

    int enviados = -1;
    EXPECT_EQ(Executar(1000, &enviados), caso.Erro);

    EXPECT_TRUE(adiante) << "the next batch was not read while the post waited";
    EXPECT_EQ(Corpos().size(), static_cast<size_t>(caso.Falha));
    EXPECT_EQ(LinhasLog(), LinhasEsperadas());
    EXPECT_EQ(GEscritas.load(), (caso.Falha + 1) * 500);
    EXPECT_EQ(enviados, (caso.Falha - 1) * 500);
    EXPECT_EQ(Empresa.Marca(LINHAS), 1000);
  }
}

// The read ahead fails while a batch waits for its answer: the run ends
// only after that answer, with the failure that came first in row order
// (the refusal of that batch when it was refused), after the batches
// complete before the failing row, as one step after the other.
TEST_F(EnvioSobrepostoTeste, FalhaDoBancoNaLeituraAdianteEsperaARespostaDoLoteNoFio) {
  struct TCaso {
    int32_t Marca;  // 950 is the (950 - Marca)-th row
    int Status;
    bool ErroDoBanco;
    size_t Posts;
    int Enviados;
  };
  Inserir(-499, 1800);
  for (const TCaso& caso : {TCaso{100, 200, true, 1, 500}, TCaso{100, 400, false, 1, 0},
                            TCaso{-500, 200, true, 2, 1000}}) {
    SCOPED_TRACE(std::to_string(caso.Marca) + " " + std::to_string(caso.Status));
    Lumio.Limpar();
    if (Ambiente.ArquivoExiste(Log.GetFullFileName())) Ambiente.ExcluirArquivo(Log.GetFullFileName());
    GEscritas = 0;
    std::atomic<bool> adiante{false}, respondido{false};
    Lumio.RespondaCom([&](const std::string&, const std::string&, const std::string&) {
      respondido = false;
      adiante = AguardarEscritas(501);
      // Time for the read to reach the failing row.
      std::this_thread::sleep_for(200ms);
      respondido = true;
      return teste::TRespostaNuvem{caso.Status, caso.Status == 200 ? "" : "lote recusado"};
    });

    Empresa.Marca(LINHAS) = caso.Marca;
    TSincronizador sincronizador(Conexao, Empresa, Log, Nuvem);
    try {
      sincronizador.Executar(LINHAS, TNuvem::Lumio);
      ADD_FAILURE() << "the run must fail";
    } catch (const EBancoDados&) {
      EXPECT_TRUE(caso.ErroDoBanco);
      EXPECT_TRUE(respondido) << "the run ended before the answer of the batch on the wire";
    } catch (const ENuvem& e) {
      EXPECT_FALSE(caso.ErroDoBanco);
      EXPECT_STREQ(e.what(), "lote recusado");
      EXPECT_TRUE(respondido);
    }
    EXPECT_TRUE(adiante);
    EXPECT_EQ(Corpos().size(), caso.Posts);
    EXPECT_EQ(LinhasLog(), LinhasEsperadas());
    EXPECT_EQ(sincronizador.ObjetosEnviados(), caso.Enviados);
    EXPECT_EQ(Empresa.Marca(LINHAS), caso.Marca);
    // The connection still serves the next run.
    EXPECT_EQ(sincronizador.MaxCodigoAtualizacaoLocal(LINHAS), 1800);
  }
}

}  // namespace
}  // namespace borvan
