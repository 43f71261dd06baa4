// The entity table against the two APIs: every path of every entity
// reaches its cloud with its method and resource, letter for letter, and
// no cloud receives an entity it does not take.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "cloud/cliente_nuvem.h"
#include "support/json.h"
#include "sync/entidades.h"
#include "tests/nuvem_teste.h"

namespace borvan {
namespace {

using TEntidades = teste::TNuvensEmMemoria;

// One path of the APIs: the entity's table, its cloud, the GET it makes for
// company 77 and the POST.
struct TCaminhoApi {
  const char* Tabela;
  TNuvem Nuvem;
  const char* Get;
  const char* Post;
};

// Nineteen paths in all, one row for each entity and cloud. Each GET ends in 77 because the test
// passes "77" as the company id. Where Quenda and Lumio differ only by letter case or plural, as
// with condicoespagamento and condicoesPagamentos, each row ties one spelling to its cloud.
const TCaminhoApi CAMINHOS_API[] = {
    {"CLIENTES", TNuvem::Quenda, "/api/clientes/maxCodAtualizacao/empresa/77", "/api/clientes"},
    {"CLIENTES", TNuvem::Lumio, "/api/clientes/maxCodAtualizacao/empresa/77", "/api/clientes"},
    {"CONTAS_RECEBER", TNuvem::Quenda, "/api/receber/maxCodAtualizacao/empresa/77", "/api/receber"},
    {"NF_SAIDA", TNuvem::Quenda, "/api/vendas/maxCodAtualizacao/empresa/77", "/api/vendas"},
    {"PRODUTOS", TNuvem::Quenda, "/api/produtos/maxCodAtualizacao/empresa/77", "/api/produtos"},
    {"PRODUTOS", TNuvem::Lumio, "/api/produtos/maxCodAtualizacao/empresa/77", "/api/produtos"},
    {"PRODUTOS_UNIDADES_COMERCIAIS", TNuvem::Lumio,
     "/api/produtosUnidadesComerciais/maxCodAtualizacao/empresa/77", "/api/produtosUnidadesComerciais"},
    {"CONDICOES_PAGTO", TNuvem::Quenda, "/api/condicoespagamento/maxCodAtualizacao/empresa/77",
     "/api/condicoespagamento"},
    {"CONDICOES_PAGTO", TNuvem::Lumio, "/api/condicoesPagamentos/maxCodAtualizacao/empresa/77",
     "/api/condicoesPagamentos"},
    {"FORMAS_PAGTO", TNuvem::Quenda, "/api/formaspagamento/maxCodAtualizacao/empresa/77", "/api/formaspagamento"},
    {"FORMAS_PAGTO", TNuvem::Lumio, "/api/formasPagamentos/maxCodAtualizacao/empresa/77", "/api/formasPagamentos"},
    {"OPERACOES_FISCAIS", TNuvem::Quenda, "/api/operacaoFiscal/maxCodAtualizacao/empresa/77", "/api/operacaoFiscal"},
    {"OPERACOES_FISCAIS", TNuvem::Lumio, "/api/operacoesFiscais/maxCodAtualizacao/empresa/77",
     "/api/operacoesFiscais"},
    {"REPRESENTANTES", TNuvem::Lumio, "/api/representantes/maxCodAtualizacao/empresa/77", "/api/representantes"},
    {"SITUACAO_TRIBUTARIA", TNuvem::Lumio, "/api/situacoesTributarias/maxCodAtualizacao/empresa/77",
     "/api/situacoesTributarias"},
    {"SITUACAO_TRIBUTARIA_PIS", TNuvem::Lumio, "/api/situacoesTributariasPis/maxCodAtualizacao/empresa/77",
     "/api/situacoesTributariasPis"},
    {"SITUACAO_TRIBUTARIA_COFINS", TNuvem::Lumio,
     "/api/situacoesTributariasCofins/maxCodAtualizacao/empresa/77", "/api/situacoesTributariasCofins"},
    {"NCM_IBPT", TNuvem::Lumio, "/api/ncmIbpt/maxCodAtualizacao/empresa/77", "/api/ncmIbpt"},
    // The options have a digest in place of a mark.
    {"OPCOES", TNuvem::Lumio, "/api/opcoes/CodigoMd5/empresa/77", "/api/opcoes"},
};

// Each row goes through a TClienteNuvem the way a pass uses it: one GET of the mark, then one POST
// of a one-object body, both sent to the row's cloud.
TEST_F(TEntidades, EveryPathReachesItsCloudWithItsMethodAndResource) {
  TJsonEscritor json;
  json.IniciarArray();
  json.IniciarObjeto();
  // The literal is split so that the hex escape ends before "car". With its quotes and solidus,
  // the text checks that the POST body arrives byte for byte as the writer produced it.
  json.Texto("descricao", "A\xC3\xA7\xC3\xBA" "car \"refinado\" 1/2");
  json.FinalizarObjeto();
  json.FinalizarArray();

  for (const TCaminhoApi& linha : CAMINHOS_API) {
    SCOPED_TRACE(std::string(linha.Tabela) + " " + NomeNuvem(linha.Nuvem));
    // EntidadeDaTabela throws EBorvanErro for a table with no entity, so a row naming a missing
    // entity fails here. A row whose cloud has no path for the entity fails on the null check.
    const TCaminho* caminho = EntidadeDaTabela(linha.Tabela).Caminho(linha.Nuvem);
    ASSERT_NE(caminho, nullptr);
    // Both clouds are cleared for every row, so the count of two requests and the empty other
    // cloud refer to this row alone.
    FQuenda.Limpar();
    FLumio.Limpar();
    TNuvemLocal& destino = linha.Nuvem == TNuvem::Quenda ? FQuenda : FLumio;
    TNuvemLocal& outra = linha.Nuvem == TNuvem::Quenda ? FLumio : FQuenda;

    TClienteNuvem cliente(FNuvem, linha.Nuvem);
    // Consultar must return 4242 unchanged, the answer this test expects from the fixture's cloud
    // for the mark's GET.
    EXPECT_EQ(cliente.Consultar(caminho->Recurso.Consulta, "77"), "4242");
    cliente.Enviar(caminho->Recurso.Envio, json);

    const auto requisicoes = destino.Requisicoes();
    ASSERT_EQ(requisicoes.size(), 2u);
    EXPECT_EQ(requisicoes[0].Metodo, "GET");
    EXPECT_EQ(requisicoes[0].Caminho, linha.Get);
    EXPECT_EQ(requisicoes[1].Metodo, "POST");
    EXPECT_EQ(requisicoes[1].Caminho, linha.Post);
    EXPECT_EQ(requisicoes[1].Corpo, json.Conteudo());
    // The POST must declare its body as JSON.
    EXPECT_EQ(requisicoes[1].Cabecalho("Content-Type"), "application/json");
    EXPECT_TRUE(outra.Requisicoes().empty());
  }
}

// The table holds exactly the paths above: an entity never reaches a cloud
// that does not take it.
TEST(Entidades, NoPathBeyondThoseOfTheApis) {
  // Both sides are sets of (table, cloud) pairs. A path that the table sends but CAMINHOS_API
  // lacks makes the sets differ, and so does the reverse.
  std::set<std::pair<std::string, TNuvem>> esperados, tabela;
  for (const TCaminhoApi& linha : CAMINHOS_API) esperados.emplace(linha.Tabela, linha.Nuvem);
  for (const TEntidade* entidade : Entidades()) {
    for (TNuvem nuvem : {TNuvem::Quenda, TNuvem::Lumio})
      if (entidade->Caminho(nuvem) != nullptr) tabela.emplace(entidade->Tabela, nuvem);
  }
  EXPECT_EQ(tabela, esperados);
}

}  // namespace
}  // namespace borvan
