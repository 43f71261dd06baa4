// Whether a run goes on is decided by the rows above the mark alone (an
// index probe) and must decide exactly as the local maximum of all rows
// did: the same log lines, posts and marks in every case, the same failure
// before the opening line when a table or column is missing, and, for a
// quiet table, no record read at all.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/erros.h"
#include "db/consulta.h"
#include "support/log.h"
#include "tests/ambiente_teste.h"
#include "tests/banco_teste.h"
#include "tests/diretorio_temporario.h"
#include "tests/sincronizacao_teste.h"
#include "tools/nuvem_local/http_nuvem.h"
#include "tools/nuvem_local/nuvem_local.h"

namespace borvan {
namespace {

// The smallest row-based entity: table ITENS of the company, posted to
// Quenda's customers with the company and the code alone in each object.
constexpr TEntidade ITENS{
    .Nome = "Itens",
    .Tabela = "ITENS",
    .Quenda = TCaminho{
        .Recurso = {"clientes/maxCodAtualizacao/empresa/", "clientes"},
        .TextoAbertura = "Atualizando itens... Empresa: ",
        .TextoFechamento = "Itens atualizados. MaxCodAtualizacao: ",
        .Sql = "select COD_ATUALIZACAO from ITENS where EMPRESA = :EMPRESA"
               " and COD_ATUALIZACAO > :COD_ATUALIZACAO order by EMPRESA, COD_ATUALIZACAO",
        .Montar = [](TLinhaJson& L, const TEmpresa& E) {
          L.Valor("empresaId", E.Id);
          L.Inteiro("codAtualizacao", "COD_ATUALIZACAO");
        },
    },
};

// The synchronizer fixture, its clouds answering as if they held nothing.
class SondagemTeste : public teste::TSincronizacaoTeste {
 protected:
  SondagemTeste() {
    Empresa.Id = "emp-1";
    Empresa.GrupoId = "grupo-1";
    // The clouds answer as if they held nothing yet, whatever they were
    // posted: each case starts from mark 0 and a digest that differs.
    for (TNuvemLocal* nuvem : {&Quenda, &Lumio}) nuvem->Responder("GET", "", 200, "0");
    Lumio.Responder("GET", "opcoes/CodigoMd5", 200, "");
  }

  // ITENS of companies 1 and 2 with the usual index.
  void CriarItens() {
    Banco.Executar("create table ITENS (EMPRESA smallint, COD_ATUALIZACAO integer)");
    Banco.Executar("create index IX_ITENS_ATU on ITENS (EMPRESA, COD_ATUALIZACAO)");
  }
  void CriarNfSaida() {
    Banco.Executar(
        "create table NF_SAIDA (EMPRESA smallint, NFS integer, OPF_CODIGO varchar(6),"
        " CP_CODIGO integer, DT_EMISSAO date, TOTAL_NOTA numeric(15,4), STATUS smallint,"
        " COD_ATUALIZACAO integer)");
    Banco.Executar("create index IX_NF_SAIDA_ATU on NF_SAIDA (EMPRESA, COD_ATUALIZACAO)");
  }
  void Item(int AEmpresa, std::optional<int> ACodigo) {
    Banco.Executar("insert into ITENS values (" + std::to_string(AEmpresa) + ", " +
                   (ACodigo ? std::to_string(*ACodigo) : "null") + ")");
  }

  static const TEntidade& Vendas() { return EntidadeDaTabela("NF_SAIDA"); }
  // AEntidade's run towards Quenda, and its maximum of all the company's rows.
  void Executar(const TEntidade& AEntidade) {
    TSincronizador(Conexao, Empresa, Log, Nuvem).Executar(AEntidade, TNuvem::Quenda);
  }
  int32_t MaximoLocal(const TEntidade& AEntidade) {
    return TSincronizador(Conexao, Empresa, Log, Nuvem).MaxCodigoAtualizacaoLocal(AEntidade);
  }

  void LimparLog() {
    if (Ambiente.ArquivoExiste(Log.GetFullFileName()))
      Ambiente.ExcluirArquivo(Log.GetFullFileName());
  }

  // The posts ANuvem received for ARecurso (any resource when empty), in
  // order.
  static std::vector<TRequisicaoRecebida> Posts(const TNuvemLocal& ANuvem,
                                                const std::string& ARecurso = "") {
    std::vector<TRequisicaoRecebida> posts = Filtrar(ANuvem, "POST");
    if (!ARecurso.empty())
      std::erase_if(posts, [&](const TRequisicaoRecebida& APost) { return APost.Recurso != ARecurso; });
    return posts;
  }

  // The codes each post of the ITENS path carried, per post.
  std::vector<std::vector<int>> LotesItens() const { return Lotes(Posts(Quenda, "clientes")); }

  void LimparNuvens() {
    for (TNuvemLocal* nuvem : {&Quenda, &Lumio}) {
      nuvem->Limpar();
      nuvem->Normalizar();
    }
  }

  // Records read from ATabela by the connection's attachment so far.
  int32_t LeiturasDe(const std::string& ATabela) {
    TQuery query(Conexao);
    query.SetSql(
        "select coalesce(sum(R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS), 0)"
        "  from MON$TABLE_STATS T"
        "  join MON$RECORD_STATS R on R.MON$STAT_ID = T.MON$RECORD_STAT_ID"
        "  join MON$ATTACHMENTS A on A.MON$STAT_ID = T.MON$STAT_ID"
        " where A.MON$ATTACHMENT_ID = current_connection and T.MON$TABLE_NAME = '" +
        ATabela + "'");
    query.Abrir();
    return query.Inteiro(0);
  }

  // The message the statement of the whole-table maximum fails with.
  std::string ErroDoMaximo(const TEntidade& AEntidade) {
    try {
      MaximoLocal(AEntidade);
    } catch (const EBancoDados& e) {
      return e.what();
    }
    return "(no error)";
  }
};

// Every case the run lists, each against the maximum of all rows: the run
// goes on exactly when that maximum (0 without rows) is above the mark, or
// the mark is 0.
TEST_F(SondagemTeste, DecideComoOMaximoLocalEmCadaCaso) {
  CriarItens();
  const int32_t maximo32 = std::numeric_limits<int32_t>::max();
  struct TCaso {
    const char* Nome;
    std::vector<std::optional<int>> Codigos;  // company 1's rows
    int32_t Marca;                            // 0: learned from the cloud, which answers 0
    bool Segue;
    std::vector<std::vector<int>> Lotes;  // what goes out when it goes on
  };
  const TCaso casos[] = {
      {"marca 0 sem linhas", {}, 0, true, {}},
      {"marca 0 com linhas", {3, 7}, 0, true, {{3, 7}}},
      {"maximo igual a marca", {3, 7}, 7, false, {}},
      {"maximo abaixo da marca", {3, 7}, 9, false, {}},
      {"maximo acima da marca", {3, 7, 12}, 7, true, {{12}}},
      {"sem linhas", {}, 5, false, {}},
      {"so codigos nulos", {std::nullopt, std::nullopt}, 5, false, {}},
      {"nulo e abaixo da marca", {std::nullopt, 3}, 5, false, {}},
      {"nulo e acima da marca", {std::nullopt, 8}, 5, true, {{8}}},
      {"marca negativa sem linhas", {}, -5, true, {}},
      {"marca negativa so com nulos", {std::nullopt}, -5, true, {}},
      {"marca negativa acima de tudo", {-9, -5}, -5, false, {}},
      {"marca negativa abaixo do maximo", {-9, -2}, -5, true, {{-2}}},
      {"marca no teto de 32 bits", {7}, maximo32, false, {}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    Banco.Executar("delete from ITENS");
    // Another company's rows above every mark never count.
    Item(2, 100);
    Item(2, std::nullopt);
    for (const auto& codigo : caso.Codigos) Item(1, codigo);
    LimparLog();
    LimparNuvens();
    Empresa.Marca(ITENS) = caso.Marca;

    const int32_t maximo = MaximoLocal(ITENS);
    ASSERT_EQ(caso.Segue, caso.Marca == 0 || maximo > caso.Marca)
        << "the case disagrees with the whole-table maximum";

    Executar(ITENS);
    const int32_t marcaFinal =
        caso.Lotes.empty() ? (caso.Segue ? 0 : caso.Marca) : caso.Lotes.back().back();
    if (caso.Segue) {
      EXPECT_EQ(LinhasLog(),
                (std::vector<std::string>{
                    "INFO: Atualizando itens... Empresa: emp-1",
                    "INFO: Itens atualizados. MaxCodAtualizacao: " + std::to_string(marcaFinal)}));
    } else {
      EXPECT_EQ(LinhasLog(), std::vector<std::string>{});
    }
    EXPECT_EQ(LotesItens(), caso.Lotes);
    EXPECT_EQ(Empresa.Marca(ITENS), marcaFinal);
  }
}

// Sales count only invoices with a payment condition and STATUS 2, in the
// decision as in the rows sent.
TEST_F(SondagemTeste, VendasDecidemSoPelasNotasValidas) {
  CriarNfSaida();
  struct TCaso {
    const char* Nome;
    const char* Notas;  // "CP_CODIGO, STATUS, COD_ATUALIZACAO" of company 1, ';'-separated
    bool Segue;
  };
  const TCaso casos[] = {
      {"valida acima da marca", "1, 2, 20", true},
      {"status 1 acima da marca", "1, 1, 20", false},
      {"sem condicao acima da marca", "null, 2, 20", false},
      {"valida abaixo, invalidas acima", "1, 2, 8; 1, 3, 21; null, 2, 22", false},
      {"valida acima entre invalidas", "1, 1, 19; 1, 2, 20; null, 2, 21", true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    Banco.Executar("delete from NF_SAIDA");
    Banco.Executar("insert into NF_SAIDA values (2, 1, '5102', 1, current_date, 1, 2, 99)");
    std::string notas = caso.Notas;
    int nfs = 1;
    for (size_t inicio = 0; inicio < notas.size();) {
      size_t fim = notas.find(';', inicio);
      if (fim == std::string::npos) fim = notas.size();
      Banco.Executar(
          "insert into NF_SAIDA (EMPRESA, NFS, OPF_CODIGO, DT_EMISSAO, TOTAL_NOTA,"
          " CP_CODIGO, STATUS, COD_ATUALIZACAO) values (1, " +
          std::to_string(nfs++) + ", '5102', current_date, 10, " +
          notas.substr(inicio, fim - inicio) + ")");
      inicio = fim + 1;
    }
    LimparLog();
    LimparNuvens();
    Marca(Empresa, "NF_SAIDA") = 10;
    ASSERT_EQ(caso.Segue, MaximoLocal(Vendas()) > 10)
        << "the case disagrees with the whole-table maximum";

    Executar(Vendas());
    EXPECT_EQ(LinhasLog().size(), caso.Segue ? 2u : 0u);
    EXPECT_EQ(Posts(Quenda, "vendas").size(), caso.Segue ? 1u : 0u);
    EXPECT_EQ(Marca(Empresa, "NF_SAIDA"), caso.Segue ? 20 : 10);
  }
}

// A missing table or column fails before the opening line, with a known
// mark and with mark 0 alike, and with the words of the local maximum's
// own statement.
TEST_F(SondagemTeste, TabelaOuColunaAusenteFalhaAntesDaAberturaComAMesmaMensagem) {
  struct TCaso {
    const char* Nome;
    const char* Ddl;  // NF_SAIDA as it stands in that case
    bool Vendas;
  };
  const TCaso casos[] = {
      {"tabela ausente", nullptr, false},
      {"sem COD_ATUALIZACAO", "create table ITENS (EMPRESA smallint)", false},
      {"sem EMPRESA", "create table ITENS (COD_ATUALIZACAO integer)", false},
      {"vendas sem STATUS",
       "create table NF_SAIDA (EMPRESA smallint, NFS integer, CP_CODIGO integer, COD_ATUALIZACAO "
       "integer)",
       true},
      {"vendas sem CP_CODIGO",
       "create table NF_SAIDA (EMPRESA smallint, NFS integer, STATUS smallint, COD_ATUALIZACAO "
       "integer)",
       true},
  };
  for (const TCaso& caso : casos) {
    teste::TBancoTeste banco;
    banco.GravarDefinicao(Diretorio.Arquivo("ConnectionDefs.ini"));
    if (caso.Ddl) banco.Executar(caso.Ddl);
    Conexao.Fechar();
    for (int32_t marca : {0, 7}) {
      SCOPED_TRACE(std::string(caso.Nome) + ", marca " + std::to_string(marca));
      LimparLog();
      LimparNuvens();
      Empresa.Marca(ITENS) = marca;
      Marca(Empresa, "NF_SAIDA") = marca;
      const std::string esperada =
          caso.Vendas ? ErroDoMaximo(Vendas()) : ErroDoMaximo(ITENS);
      try {
        if (caso.Vendas) {
          Executar(Vendas());
        } else {
          Executar(ITENS);
        }
        ADD_FAILURE() << "no error";
      } catch (const EBancoDados& e) {
        EXPECT_EQ(std::string(e.what()), esperada);
      }
      EXPECT_EQ(LinhasLog(), std::vector<std::string>{});
      EXPECT_TRUE(Posts(Quenda).empty());
      EXPECT_TRUE(Posts(Lumio).empty());
      EXPECT_EQ(caso.Vendas ? Marca(Empresa, "NF_SAIDA") : Empresa.Marca(ITENS),
                marca);
    }
    Conexao.Fechar();
  }
}

// The probe goes through the (EMPRESA, COD_ATUALIZACAO) index, and on a
// quiet table reads no record; the maximum of all rows reads every row of
// the company, which shows that the count sees reads.
TEST_F(SondagemTeste, SondagemQuietaUsaOIndiceENaoLeRegistros) {
  CriarItens();
  CriarNfSaida();
  Banco.Executar(
      "execute block as declare i integer = 1; begin while (i <= 2000) do begin"
      " insert into ITENS values (1, :i); insert into ITENS values (2, :i);"
      " insert into NF_SAIDA values (1, :i, '5102', 1, current_date, 1, 2, :i);"
      " insert into NF_SAIDA values (2, :i, '5102', 1, current_date, 1, 2, :i);"
      " i = i + 1; end end");
  Banco.Executar("set statistics index IX_ITENS_ATU");
  Banco.Executar("set statistics index IX_NF_SAIDA_ATU");
  struct TCaso {
    const char* Tabela;
    const char* Indice;
    bool Vendas;
  };
  for (const TCaso& caso :
       {TCaso{"ITENS", "IX_ITENS_ATU", false}, TCaso{"NF_SAIDA", "IX_NF_SAIDA_ATU", true}}) {
    SCOPED_TRACE(caso.Tabela);
    const std::string sql = SqlAlteracaoLocal(caso.Vendas ? Vendas() : ITENS);
    TQuery query(Conexao);
    query.SetSql(sql);
    query.ParamSmallInt("EMPRESA", 1);
    query.ParamInteger("COD_ATUALIZACAO", 2000);
    query.Abrir();
    EXPECT_EQ(query.Plano(), std::string("PLAN (") + caso.Tabela + " INDEX (" + caso.Indice + "))");
    query.Fechar();

    Empresa.Marca(ITENS) = 2000;
    Marca(Empresa, "NF_SAIDA") = 2000;
    int32_t antes = LeiturasDe(caso.Tabela);
    for (int tique = 0; tique < 3; ++tique) {
      if (caso.Vendas) {
        Executar(Vendas());
      } else {
        Executar(ITENS);
      }
    }
    EXPECT_EQ(LeiturasDe(caso.Tabela) - antes, 0);
    antes = LeiturasDe(caso.Tabela);
    MaximoLocal(caso.Vendas ? Vendas() : ITENS);
    EXPECT_EQ(LeiturasDe(caso.Tabela) - antes, 2000);
  }
  EXPECT_EQ(LinhasLog(), std::vector<std::string>{});
}

// What a run reports as sent: the objects of the posts the cloud accepted,
// also when a later post failed.
TEST_F(SondagemTeste, ContaOsObjetosDosLotesAceitos) {
  CriarItens();
  Banco.Executar(
      "execute block as declare i integer = 1; begin while (i <= 1001) do begin"
      " insert into ITENS values (1, :i); i = i + 1; end end");
  struct TCaso {
    int FalharNoLote;
    int Enviados;
  };
  for (const TCaso& caso : {TCaso{0, 1001}, TCaso{3, 1000}, TCaso{2, 500}, TCaso{1, 0}}) {
    SCOPED_TRACE("falha no lote " + std::to_string(caso.FalharNoLote));
    LimparNuvens();
    if (caso.FalharNoLote) {
      Quenda.Recusar({.FNuvem = TNuvem::Quenda,
                      .FRecurso = "clientes",
                      .FCorpo = "lote recusado",
                      .FEnesima = caso.FalharNoLote});
    }
    Empresa.Marca(ITENS) = 0;
    TSincronizador sincronizador(Conexao, Empresa, Log, Nuvem);
    if (caso.FalharNoLote) {
      EXPECT_THROW(sincronizador.Executar(ITENS, TNuvem::Quenda), EBorvanErro);
    } else {
      sincronizador.Executar(ITENS, TNuvem::Quenda);
    }
    EXPECT_EQ(sincronizador.ObjetosEnviados(), caso.Enviados);
  }

  // The options go out as one object, counted when the cloud accepts it.
  Banco.Executar(
      "create table OPCOES (EMPRESA smallint, CLI_COD_CONSUMIDOR integer,"
      " VEN_FP_ENTRADA varchar(3), VEN_FP_DEMAIS varchar(3))");
  Banco.Executar("insert into OPCOES values (1, 15, '1', '3')");
  for (const int status : {200, 400}) {
    SCOPED_TRACE("opcoes, resposta " + std::to_string(status));
    Lumio.Responder("POST", "opcoes", status, status == 200 ? "" : "opções recusadas");
    Empresa.CodigoMd5Opcao.clear();
    TSincronizador opcoes(Conexao, Empresa, Log, Nuvem);
    if (status == 200) {
      opcoes.Executar(EntidadeDaTabela("OPCOES"), TNuvem::Lumio);
    } else {
      EXPECT_THROW(opcoes.Executar(EntidadeDaTabela("OPCOES"), TNuvem::Lumio), EBorvanErro);
    }
    EXPECT_EQ(opcoes.ObjetosEnviados(), status == 200 ? 1 : 0);
  }
}

}  // namespace
}  // namespace borvan
