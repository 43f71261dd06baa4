// The NuvemLocal tool's command line: faults, ports and files as its
// options name them.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/erros.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan {
namespace {

TEST(NuvemLocalLinhaDeComando, LeRecusasValidas) {
  struct TCaso {
    std::string FTexto;
    bool FEnesima;
    std::optional<TNuvem> FNuvem;
    std::string FRecurso;
    int FStatus;
    std::string FCorpo;
    int64_t FN;
  };
  const TCaso LCasos[] = {
      {"clientes", false, std::nullopt, "clientes", 400, KCorpoRecusaPadrao, 0},
      {"QUENDA:receber=409", false, TNuvem::Quenda, "receber", 409, KCorpoRecusaPadrao, 0},
      {"lumio:opcoes=500:Erro: interno=sim", false, TNuvem::Lumio, "opcoes", 500, "Erro: interno=sim", 0},
      {"clientes=404:", false, std::nullopt, "clientes", 404, "", 0},
      {"lumio:opcoes/CodigoMd5=503", false, TNuvem::Lumio, "opcoes/CodigoMd5", 503, KCorpoRecusaPadrao, 0},
      {"produtos/maxCodAtualizacao", false, std::nullopt, "produtos/maxCodAtualizacao", 400, KCorpoRecusaPadrao, 0},
      {"produtos=3", true, std::nullopt, "produtos", 400, KCorpoRecusaPadrao, 3},
      {"lumio:ncmIbpt=2:422:Sem NCM", true, TNuvem::Lumio, "ncmIbpt", 422, "Sem NCM", 2},
  };
  for (const auto& C : LCasos) {
    SCOPED_TRACE(C.FTexto);
    const TRecusa R = C.FEnesima ? LerRecusaEnesima(C.FTexto) : LerRecusa(C.FTexto);
    EXPECT_EQ(R.FNuvem, C.FNuvem);
    EXPECT_EQ(R.FRecurso, C.FRecurso);
    EXPECT_EQ(R.FStatus, C.FStatus);
    EXPECT_EQ(R.FCorpo, C.FCorpo);
    EXPECT_EQ(R.FEnesima, C.FN);
  }
}

TEST(NuvemLocalLinhaDeComando, RecusaArgumentosInvalidos) {
  const std::vector<std::vector<std::string>> LCasos = {
      {"--recusar", ""},
      {"--recusar", "naoexiste"},
      {"--recusar", "lumio:receber"},  // Quenda only
      {"--recusar", "quenda:opcoes"},  // Lumio only
      {"--recusar", "services/maxCodAtualizacao"},
      {"--recusar", "clientes/CodigoMd5"},
      {"--recusar", "clientes=abc"},
      {"--recusar", "clientes=199"},
      {"--recusar", "clientes=600"},
      {"--recusar-n", "clientes"},
      {"--recusar-n", "clientes=0"},
      {"--recusar-n", "clientes=x:400"},
      {"--porta-quenda", "65536"},
      {"--porta-lumio", "-1"},
      {"--porta-quenda", "9000", "--porta-lumio", "9000"},
      {"--jsonl"},
      {"--indisponivel=1"},
      {"--porta"},
      {"--cortar", "naoexiste"},
      {"--cortar", "clientes=0"},
      {"--reter", "clientes"},
      {"--reter", "clientes=0"},
      {"--reter", "clientes=601"},
      {"--reter", "lumio:receber=5"},
      {"--falhas-aleatorias", "1.5"},
      {"--falhas-aleatorias", "-0.1"},
      {"--falhas-aleatorias", "muito"},
      {"--semente", "-3"},
  };
  for (const auto& LArgumentos : LCasos) {
    SCOPED_TRACE(testing::PrintToString(LArgumentos));
    EXPECT_THROW(LerOpcoes(LArgumentos), EBorvanErro);
  }
}

TEST(NuvemLocalLinhaDeComando, LeOpcoesNasDuasFormas) {
  const auto LOpcoes = LerOpcoes({"--porta-quenda=18090", "--porta-lumio", "18091", "--jsonl", "/tmp/x.jsonl",
                                  "--recusar", "clientes", "--recusar-n=lumio:produtos=2", "--indisponivel"});
  EXPECT_EQ(LOpcoes.FPortaQuenda, 18090);
  EXPECT_EQ(LOpcoes.FPortaLumio, 18091);
  EXPECT_EQ(LOpcoes.FArquivoJsonl, "/tmp/x.jsonl");
  ASSERT_EQ(LOpcoes.FRecusas.size(), 2u);
  EXPECT_EQ(LOpcoes.FRecusas[1].FRecurso, "produtos");
  EXPECT_EQ(LOpcoes.FRecusas[1].FEnesima, 2);
  EXPECT_TRUE(LOpcoes.FIndisponivel);

  const auto LPadrao = LerOpcoes({});
  EXPECT_EQ(LPadrao.FPortaQuenda, 8090);
  EXPECT_EQ(LPadrao.FPortaLumio, 8091);
  EXPECT_TRUE(LPadrao.FRecusas.empty());
  EXPECT_FALSE(LPadrao.FIndisponivel);
}

TEST(NuvemLocalLinhaDeComando, LeCortesRetencoesEFalhasAleatorias) {
  const auto LOpcoes = LerOpcoes({"--cortar", "lumio:clientes", "--cortar=produtos=3", "--reter",
                                  "quenda:vendas=7:2", "--falhas-aleatorias", "0.25", "--semente=42"});
  ASSERT_EQ(LOpcoes.FRecusas.size(), 3u);
  const auto& [LCorte, LCorteN, LRetencao] =
      std::tie(LOpcoes.FRecusas[0], LOpcoes.FRecusas[1], LOpcoes.FRecusas[2]);
  EXPECT_EQ(LCorte.FTipo, TTipoFalha::Cortar);
  EXPECT_EQ(LCorte.FNuvem, TNuvem::Lumio);
  EXPECT_EQ(LCorte.FEnesima, 0);
  EXPECT_EQ(LCorteN.FRecurso, "produtos");
  EXPECT_EQ(LCorteN.FEnesima, 3);
  EXPECT_EQ(LRetencao.FTipo, TTipoFalha::Reter);
  EXPECT_EQ(LRetencao.FRecurso, "vendas");
  EXPECT_EQ(LRetencao.FSegundos, 7);
  EXPECT_EQ(LRetencao.FEnesima, 2);
  EXPECT_DOUBLE_EQ(LOpcoes.FAleatorias.FFracao, 0.25);
  EXPECT_EQ(LOpcoes.FAleatorias.FSemente, 42u);
  EXPECT_DOUBLE_EQ(LerOpcoes({}).FAleatorias.FFracao, 0);
}

}  // namespace
}  // namespace borvan
