// The row-to-JSON reader of the builders, over a real cursor.
#include <gtest/gtest.h>

#include <string>

#include "db/conexao.h"
#include "db/consulta.h"
#include "support/json.h"
#include "sync/linha_json.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"

namespace borvan {
namespace {

// A mapping may name its columns with texts it builds per row (a temporary
// string whose storage the next row reuses): each read must still be the
// column it names, never the one an earlier row named at the same place.
TEST(LinhaJson, ColunaLidaEhADoNomeMesmoComNomesTemporarios) {
  teste::TDiretorioTemporario diretorio;
  teste::TBancoTeste banco;
  banco.Executar("create table T (A integer, B integer, K integer)");
  banco.Executar("insert into T values (1, 10, 1)");
  banco.Executar("insert into T values (2, 20, 2)");
  banco.Executar("insert into T values (3, 30, 3)");
  const std::string ini = diretorio.Arquivo("ConnectionDefs.ini");
  banco.GravarDefinicao(ini);
  TConexao conexao(teste::TAmbienteTeste::Real(), ini, "Borvan", "sysdba", "quillfern");
  TQuery query(conexao);
  query.SetSql("select A, B, K from T order by K");
  query.Abrir();

  TJsonEscritor json;
  TLinhaJson linha(query, json);
  json.IniciarArray();
  while (!query.Eof()) {
    linha.ProximaLinha();
    json.IniciarObjeto();
    // Odd rows read A first, even rows B, through a temporary name.
    const bool par = query.Inteiro(2) % 2 == 0;
    linha.Inteiro("v", std::string(par ? "B" : "A").c_str());
    linha.Inteiro("k", "K");
    json.FinalizarObjeto();
    query.Proximo();
  }
  json.FinalizarArray();

  EXPECT_EQ(json.Conteudo(), R"([{"v":1,"k":1},{"v":20,"k":2},{"v":3,"k":3}])");
}

}  // namespace
}  // namespace borvan
