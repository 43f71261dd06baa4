// The quiet tick, measured: k companies enrolled in both clouds, every
// mark known, nothing changed. Prints, per k, the wall time of one tick
// (median of several), per company, and what the tick cost: statements
// executed and prepared, transactions and attachments (from the
// connection's counters), page fetches of the database (from Firebird's
// monitoring tables, read on an attachment of its own) and cloud requests.
//
// The clouds are served in memory: every mark is "2000000000" and the
// options digest is the one of the rows below, so a tick posts nothing.
// The database (sample/schema.sql with its (EMPRESA, COD_ATUALIZACAO)
// indexes, a few rows of every table per company) is built once with
// isql-fb and kept for the next run.
//
//   medicao_ciclo_quieto [--banco CAMINHO] [--empresas 1,2,5,...] [--ciclos C]
//                        [--linhas L] [--recriar] [--descartar] [--isql ISQL]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/conexao.h"
#include "platform/plataforma.h"
#include "service/principal_service.h"
#include "support/utilidades.h"

#ifndef BORVAN_FONTE
#error "BORVAN_FONTE: the source tree, for sample/schema.sql"
#endif

namespace borvan::medicao {
namespace {

using Relogio = std::chrono::steady_clock;

// The options of every company; the clouds hold their digest.
const char* const OPCOES_CONSUMIDOR = "1";
const char* const OPCOES_ENTRADA = "01";
const char* const OPCOES_DEMAIS = "15";

struct TOpcoes {
  std::string Banco;  // by default one per size, under /tmp
  std::vector<int> Empresas = {1, 2, 5, 10, 20, 50, 100, 200};
  int Ciclos = 7;
  int Linhas = 50;  // rows of the larger tables per company
  bool Recriar = false;
  bool Descartar = false;  // drop the database at the end
  std::string Isql = "/usr/bin/isql-fb";
  std::string Trabalho = "/tmp/borvan-medicao";
};

// The environment of the service with the work directory standing for the
// executable's.
class TAmbienteMedicao : public TAmbienteWrapper {
 public:
  TAmbienteMedicao(TAmbiente& AReal, std::string ADiretorio)
      : TAmbienteWrapper(AReal), FDiretorio(std::move(ADiretorio)) {}
  std::string DiretorioExecutavel() override { return FDiretorio; }
  std::string CaminhoExecutavel() override { return FDiretorio + "/BorvanService"; }

 private:
  std::string FDiretorio;
};

// Both clouds in memory: marks far above every local row, the options
// digest of the local options, 200 with an empty body for anything else.
class TNuvemMemoria : public TFabricaHttp {
 public:
  std::unique_ptr<THttpCliente> Criar() override { return std::make_unique<TCliente>(*this); }
  uint64_t Requisicoes = 0;
  uint64_t Posts = 0;

 private:
  class TCliente : public THttpCliente {
   public:
    explicit TCliente(TNuvemMemoria& ANuvem) : FNuvem(ANuvem) {}
    TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
      ++FNuvem.Requisicoes;
      if (ARequisicao.Metodo == "POST") ++FNuvem.Posts;
      TRespostaHttp resposta{200, "HTTP/1.1", "OK", ""};
      if (ARequisicao.Metodo == "GET") {
        if (ARequisicao.Url.find("/maxCodAtualizacao/") != std::string::npos) {
          resposta.Corpo = "2000000000";
        } else if (ARequisicao.Url.find("/CodigoMd5/") != std::string::npos) {
          resposta.Corpo = CalcularMd5(std::string(OPCOES_CONSUMIDOR) + "|" + OPCOES_ENTRADA + "|" +
                                       OPCOES_DEMAIS);
        }
      }
      return resposta;
    }

   private:
    TNuvemMemoria& FNuvem;
  };
};

void GravarArquivo(const std::string& ACaminho, const std::string& ATexto) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  arquivo << ATexto;
  if (!arquivo) throw std::runtime_error("cannot write " + ACaminho);
}

// Runs isql-fb as sysdba with AEntrada as its input; throws with its output
// when a statement failed.
void Isql(const TOpcoes& AOpcoes, const std::vector<std::string>& AArgumentos,
          const std::string& AEntrada, bool AToleraFalha = false) {
  const std::string arquivo = AOpcoes.Trabalho + "/entrada.sql";
  GravarArquivo(arquivo, AEntrada);
  std::string comando = AOpcoes.Isql + " -q -ch UTF8 -user sysdba -password quillfern";
  for (const auto& argumento : AArgumentos) comando += " '" + argumento + "'";
  comando += " -i '" + arquivo + "' 2>&1";
  FILE* processo = ::popen(comando.c_str(), "r");
  if (processo == nullptr) throw std::runtime_error("cannot run " + AOpcoes.Isql);
  std::string saida;
  char pedaco[4096];
  for (size_t lidos; (lidos = std::fread(pedaco, 1, sizeof pedaco, processo)) > 0;) saida.append(pedaco, lidos);
  const int status = ::pclose(processo);
  const bool falhou = status != 0 || saida.find("Statement failed") != std::string::npos;
  if (falhou && !AToleraFalha) throw std::runtime_error("isql-fb failed:\n" + saida);
}

bool BancoPronto(const TOpcoes& AOpcoes) {
  try {
    Isql(AOpcoes, {"localhost:" + AOpcoes.Banco}, "select count(*) from MEDICAO_PRONTO;\n");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Companies in the database: 200, or more when a larger k is asked for,
// so that one database serves every list.
int MaiorEmpresa(const TOpcoes& AOpcoes) {
  return std::max(200, *std::max_element(AOpcoes.Empresas.begin(), AOpcoes.Empresas.end()));
}

// Every table the tick reads, a few rows per company; COD_ATUALIZACAO
// comes from the schema's triggers.
std::string SqlDados(int AEmpresas, int ALinhas) {
  std::ostringstream sql;
  sql << "set term ^ ;\n"
         "execute block as\n"
         "  declare e integer = 1;\n"
         "  declare i integer;\n"
         "begin\n"
         "  while (e <= " << AEmpresas << ") do\n"
         "  begin\n"
         "    insert into EMPRESAS (EMPRESA, RAZAO_SOCIAL) values (:e, 'Empresa ' || :e);\n"
         "    insert into OPCOES (EMPRESA, CLI_COD_CONSUMIDOR, VEN_FP_ENTRADA, VEN_FP_DEMAIS)\n"
         "    values (:e, " << OPCOES_CONSUMIDOR << ", '" << OPCOES_ENTRADA << "', '" << OPCOES_DEMAIS
      << "');\n"
         "    i = 1;\n"
         "    while (i <= " << ALinhas << ") do\n"
         "    begin\n"
         "      insert into CLIENTES (EMPRESA, CLI_CODIGO, CLI_NOME, INATIVO)\n"
         "      values (:e, :i, 'Cliente ' || :i, 'N');\n"
         "      insert into PRODUTOS (EMPRESA, PRO_CODIGO, PRO_DESCRICAO, UNIDADE, INATIVO, PRECO_VENDA)\n"
         "      values (:e, :i, 'Produto ' || :i, 'UN', 'N', 9.99);\n"
         "      insert into PRODUTOS_UNIDADES_COMERCIAIS (EMPRESA, PRO_CODIGO, UNIDADE, FATOR, PRECO)\n"
         "      values (:e, :i, 'CX', 12, 99.9);\n"
         "      insert into CONTAS_RECEBER (EMPRESA, LANCTO, TITULO, PARCELA, CLI_CODIGO, EMISSAO,\n"
         "                                  VALOR, VENCIMENTO, STATUS)\n"
         "      values (:e, :i, :i, 1, :i, date '2024-05-01', 150, date '2024-06-01', 0);\n"
         "      insert into NF_SAIDA (EMPRESA, NFS, OPF_CODIGO, CP_CODIGO, CLI_CODIGO, DT_EMISSAO,\n"
         "                            TOTAL_NOTA, STATUS)\n"
         "      values (:e, :i, '5102', 1, :i, date '2024-05-01', 150, 2);\n"
         "      i = i + 1;\n"
         "    end\n"
         "    i = 1;\n"
         "    while (i <= 5) do\n"
         "    begin\n"
         "      insert into REPRESENTANTES (EMPRESA, REP_CODIGO, REP_NOME, INATIVO)\n"
         "      values (:e, :i, 'Representante ' || :i, 'N');\n"
         "      insert into CONDICOES_PAGTO (EMPRESA, CP_CODIGO, CP_DESCRICAO, INATIVO, NRO_PARCELAS)\n"
         "      values (:e, :i, 'Condição ' || :i, 'N', :i);\n"
         "      insert into FORMAS_PAGTO (EMPRESA, FP_CODIGO, FP_DESCRICAO, INATIVO)\n"
         "      values (:e, lpad(:i, 2, '0'), 'Forma ' || :i, 'N');\n"
         "      insert into OPERACOES_FISCAIS (EMPRESA, OPF_CODIGO, OPF_DESCRICAO, INATIVO)\n"
         "      values (:e, '510' || :i, 'Venda ' || :i, 'N');\n"
         "      insert into SITUACAO_TRIBUTARIA (EMPRESA, ST_CODIGO, ST_DESCRICAO, INATIVO)\n"
         "      values (:e, lpad(:i, 3, '0'), 'ICMS ' || :i, 'N');\n"
         "      insert into SITUACAO_TRIBUTARIA_PIS (EMPRESA, PIS_CODIGO, PIS_DESCRICAO)\n"
         "      values (:e, lpad(:i, 3, '0'), 'PIS ' || :i);\n"
         "      insert into SITUACAO_TRIBUTARIA_COFINS (EMPRESA, COFINS_CODIGO, COFINS_DESCRICAO)\n"
         "      values (:e, lpad(:i, 3, '0'), 'COFINS ' || :i);\n"
         "      insert into NCM_IBPT (EMPRESA, NCM, IBPT_ALIQUOTA_NACIONAL)\n"
         "      values (:e, lpad(:i * 1000, 8, '0'), 13.45);\n"
         "      i = i + 1;\n"
         "    end\n"
         "    e = e + 1;\n"
         "  end\n"
         "end^\n"
         // Index statistics up to date, as in a database in use.
         "execute block as\n"
         "  declare nome varchar(63);\n"
         "begin\n"
         "  for select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0\n"
         "      into :nome do\n"
         "    execute statement 'set statistics index ' || nome;\n"
         "end^\n"
         "set term ; ^\n"
         "commit;\n"
         "create table MEDICAO_PRONTO (N integer);\n"
         "commit;\n";
  return sql.str();
}

void CriarBanco(const TOpcoes& AOpcoes) {
  std::fprintf(stderr, "criando %s (%d empresas, %d linhas)...\n", AOpcoes.Banco.c_str(),
               MaiorEmpresa(AOpcoes), AOpcoes.Linhas);
  Isql(AOpcoes, {"localhost:" + AOpcoes.Banco}, "drop database;\n", true);
  Isql(AOpcoes, {}, "create database 'localhost:" + AOpcoes.Banco +
                        "' page_size 8192 default character set UTF8;\n");
  std::ifstream esquema(std::string(BORVAN_FONTE) + "/sample/schema.sql", std::ios::binary);
  std::stringstream texto;
  texto << esquema.rdbuf();
  if (texto.str().empty()) throw std::runtime_error("cannot read sample/schema.sql");
  Isql(AOpcoes, {"localhost:" + AOpcoes.Banco}, texto.str());
  Isql(AOpcoes, {"localhost:" + AOpcoes.Banco}, SqlDados(MaiorEmpresa(AOpcoes), AOpcoes.Linhas));
}

// Companies 1..k in both clouds.
void Inscrever(const TOpcoes& AOpcoes, int AEmpresas) {
  const std::string k = std::to_string(AEmpresas);
  Isql(AOpcoes, {"localhost:" + AOpcoes.Banco},
       "delete from QUENDA; delete from LUMIO;\n"
       "insert into QUENDA (EMPRESA, GRUPO_ID, EMPRESA_ID) select EMPRESA, 'grupo-1', 'quenda-' || "
       "EMPRESA from EMPRESAS where EMPRESA <= " + k + ";\n"
       "insert into LUMIO (EMPRESA, EMPRESA_ID) select EMPRESA, 'lumio-' || EMPRESA from EMPRESAS "
       "where EMPRESA <= " + k + ";\ncommit;\n");
}

// Page fetches of the whole database so far, through its own attachment.
// The snapshot is taken in the query's transaction, so each call sees the
// counters as they stand.
uint64_t PaginasLidas(TConexao& AMonitor) {
  TQuery query(AMonitor);
  query.SetSql(
      "select I.MON$PAGE_FETCHES from MON$DATABASE D"
      " join MON$IO_STATS I on I.MON$STAT_ID = D.MON$STAT_ID");
  query.Abrir();
  return query.Eof() ? 0 : static_cast<uint64_t>(std::stoull(query.Texto(0)));
}

// Counters the connection may or may not have, so that the same program
// measures the tree before and after they were added.
template <class T>
uint64_t Preparos(const T& AEstatisticas) {
  if constexpr (requires { AEstatisticas.Preparos; }) {
    return AEstatisticas.Preparos;
  } else {
    return 0;
  }
}
template <class T>
uint64_t Transacoes(const T& AEstatisticas) {
  if constexpr (requires { AEstatisticas.Transacoes; }) {
    return AEstatisticas.Transacoes;
  } else {
    return 0;
  }
}

struct TResultado {
  double Parede = 0;  // ms, median
  double ParedeMinima = 0;  // ms
  uint64_t Consultas = 0, Preparos = 0, Transacoes = 0, Conexoes = 0, Requisicoes = 0;
  uint64_t Paginas = 0;  // median
};

TResultado Medir(const TOpcoes& AOpcoes, TAmbiente& AReal, int AEmpresas) {
  Inscrever(AOpcoes, AEmpresas);
  const std::string diretorio = AOpcoes.Trabalho + "/ciclo";
  ::mkdir(diretorio.c_str(), 0755);
  GravarArquivo(diretorio + "/ConnectionDefs.ini", "[Borvan]\nDriverID=FB\nServer=localhost\nDatabase=" +
                                                       AOpcoes.Banco + "\nCharacterSet=UTF8\n");
  ::unlink((diretorio + "/BorvanService.log").c_str());
  TAmbienteMedicao ambiente(AReal, diretorio);
  TNuvemMemoria nuvem;
  TConexao monitor(ambiente, diretorio + "/ConnectionDefs.ini", "Borvan", "sysdba", "quillfern");

  TBorvanSistemas servico(ambiente, nuvem);
  servico.IniciarServico();
  servico.Timer1Timer();  // learns every mark and the options digest
  const uint64_t postsAntes = nuvem.Posts;  // the start's notifications
  std::vector<double> paredes;
  std::vector<uint64_t> paginas;
  TResultado resultado;
  for (int c = 0; c < AOpcoes.Ciclos; ++c) {
    const TEstatisticasConexao antes = servico.ConexaoBorvan().Estatisticas();
    const uint64_t requisicoes = nuvem.Requisicoes;
    const uint64_t paginasAntes = PaginasLidas(monitor);
    const auto inicio = Relogio::now();
    servico.Timer1Timer();
    paredes.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
    // The monitoring read itself costs the same before and after: the
    // difference of two reads in a row is taken off.
    const uint64_t paginasDepois = PaginasLidas(monitor);
    const uint64_t paginasVazio = PaginasLidas(monitor) - paginasDepois;
    paginas.push_back(paginasDepois - paginasAntes - std::min(paginasVazio, paginasDepois - paginasAntes));
    const TEstatisticasConexao& depois = servico.ConexaoBorvan().Estatisticas();
    resultado.Consultas = std::max(resultado.Consultas, depois.Consultas - antes.Consultas);
    resultado.Preparos = std::max(resultado.Preparos, Preparos(depois) - Preparos(antes));
    resultado.Transacoes = std::max(resultado.Transacoes, Transacoes(depois) - Transacoes(antes));
    resultado.Conexoes = std::max(resultado.Conexoes, depois.Conexoes - antes.Conexoes);
    resultado.Requisicoes = std::max(resultado.Requisicoes, nuvem.Requisicoes - requisicoes);
  }
  monitor.Fechar();
  if (nuvem.Posts != postsAntes) throw std::runtime_error("the tick was not quiet: something was posted");
  std::sort(paredes.begin(), paredes.end());
  std::sort(paginas.begin(), paginas.end());
  resultado.Parede = paredes[paredes.size() / 2];
  resultado.ParedeMinima = paredes.front();
  resultado.Paginas = paginas[paginas.size() / 2];
  return resultado;
}

std::vector<int> ListaInteiros(const std::string& ATexto) {
  std::vector<int> valores;
  std::stringstream fluxo(ATexto);
  for (std::string item; std::getline(fluxo, item, ',');) valores.push_back(std::stoi(item));
  if (valores.empty() || *std::min_element(valores.begin(), valores.end()) < 1) {
    throw std::runtime_error("--empresas: positive numbers separated by commas");
  }
  return valores;
}

[[noreturn]] void Uso() {
  std::fprintf(stderr,
               "uso: medicao_ciclo_quieto [--banco CAMINHO] [--empresas 1,2,5,...] [--ciclos C]\n"
               "                          [--linhas L] [--recriar] [--descartar] [--isql ISQL]\n");
  std::exit(2);
}

int Principal(int argc, char** argv) {
  TOpcoes opcoes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--recriar" || arg == "--descartar") {
      (arg == "--recriar" ? opcoes.Recriar : opcoes.Descartar) = true;
      continue;
    }
    if (i + 1 >= argc) Uso();
    const std::string valor = argv[++i];
    if (arg == "--banco") {
      opcoes.Banco = valor;
    } else if (arg == "--empresas") {
      opcoes.Empresas = ListaInteiros(valor);
    } else if (arg == "--ciclos") {
      opcoes.Ciclos = std::max(1, std::stoi(valor));
    } else if (arg == "--linhas") {
      opcoes.Linhas = std::max(1, std::stoi(valor));
    } else if (arg == "--isql") {
      opcoes.Isql = valor;
    } else {
      Uso();
    }
  }
  if (opcoes.Banco.empty()) {
    opcoes.Banco = "/tmp/borvan-medicao-ciclo-" + std::to_string(MaiorEmpresa(opcoes)) + "x" +
                   std::to_string(opcoes.Linhas) + ".fdb";
  }
  ::mkdir(opcoes.Trabalho.c_str(), 0755);
  if (opcoes.Recriar || !BancoPronto(opcoes)) CriarBanco(opcoes);

  const auto real = CriarAmbiente();
  std::printf("Tique sem mudanças (mediana de %d tiques depois do primeiro), banco %s\n", opcoes.Ciclos,
              opcoes.Banco.c_str());
  std::printf("%8s %10s %11s %11s %10s %9s %11s %9s %13s %12s\n", "empresas", "parede ms", "ms/empresa",
              "mín/empresa", "consultas", "preparos", "transações", "conexões", "páginas lidas",
              "requisições");
  for (const int empresas : opcoes.Empresas) {
    const TResultado r = Medir(opcoes, *real, empresas);
    std::printf("%8d %10.1f %11.2f %11.2f %10llu %9llu %11llu %9llu %13llu %12llu\n", empresas, r.Parede,
                r.Parede / empresas, r.ParedeMinima / empresas, static_cast<unsigned long long>(r.Consultas),
                static_cast<unsigned long long>(r.Preparos), static_cast<unsigned long long>(r.Transacoes),
                static_cast<unsigned long long>(r.Conexoes), static_cast<unsigned long long>(r.Paginas),
                static_cast<unsigned long long>(r.Requisicoes));
    std::fflush(stdout);
  }
  if (opcoes.Descartar) Isql(opcoes, {"localhost:" + opcoes.Banco}, "drop database;\n");
  return 0;
}

}  // namespace
}  // namespace borvan::medicao

int main(int argc, char** argv) {
  try {
    return borvan::medicao::Principal(argc, argv);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "medicao_ciclo_quieto: %s\n", erro.what());
    return 1;
  }
}
