/*
 * Checks an installation without changing it: the environment is wrapped so that file writes,
 * copies and deletions throw and system events are dropped, and the HTTP factory lets only GETs
 * out while keeping the last exchange. TVerificacao runs a fixed chain of checks, each printing a
 * verdict through TRelatorio, which counts failures and warnings and turns them into the exit
 * status. The checks hand results forward through members: the connection definition gates the
 * connection and the server judgement, the open connection gates the company lists, statements and
 * indexes, the statements record the tables the index check looks at, and the company lists gate
 * the cloud probe. Each check catches its own exceptions; one that escapes ends the run as a
 * single "Verificação" failure.
 */
#include "service/verificacao.h"

#include <chrono>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/erros.h"
#include "cloud/cliente_nuvem.h"
#include "db/consulta.h"
#include "db/ini.h"
#include "service/principal_service.h"
#include "service/somente_leitura.h"
#include "sync/sincronizador.h"
#include "support/log.h"
#include "support/texto.h"
#include "support/utilidades.h"

namespace borvan {
namespace {

// ---- what may be touched --------------------------------------------------

// The last exchange a client of TFabricaHttpConsulta made.
struct TTroca {
  // The full URL of the request. The cloud check prints only what follows the client's base URL
  // when it starts with it.
  std::string Url;
  std::optional<TRespostaHttp> Resposta;  // nullopt: no answer came
};

// Hands GETs to the real clients and keeps the last exchange, so the check
// can tell a refusal's status from a transport failure through the
// service's own client classes. Anything but a GET fails before it leaves:
// the check never sends data to a cloud.
class TFabricaHttpConsulta : public TFabricaHttp {
 public:
  // FSoConsulta wraps the real factory, so each client made here refuses non-GET requests before
  // they leave; this class only adds the recording.
  explicit TFabricaHttpConsulta(TFabricaHttp& AReal) : FSoConsulta(AReal) {}

  std::unique_ptr<THttpCliente> Criar() override {
    // Every client shares FUltima by reference, so the last exchange is that of whichever client
    // ran last, and the factory has to outlive its clients.
    return std::make_unique<TCliente>(FSoConsulta.Criar(), FUltima);
  }
  const TTroca& Ultima() const { return FUltima; }

 private:
  class TCliente : public THttpCliente {
   public:
    TCliente(std::unique_ptr<THttpCliente> AReal, TTroca& AUltima)
        : FReal(std::move(AReal)), FUltima(AUltima) {}
    TRespostaHttp Executar(const TRequisicaoHttp& ARequisicao) override {
      // This is reset before the call, so if the call throws (a transport failure or a refused
      // method), Resposta stays nullopt while the URL still shows what was attempted.
      FUltima = TTroca{ARequisicao.Url, std::nullopt};
      TRespostaHttp resposta = FReal->Executar(ARequisicao);
      // The answer is recorded as soon as the call returns, so its status stays available even
      // when the caller then raises an error for it.
      FUltima.Resposta = resposta;
      return resposta;
    }

   private:
    std::unique_ptr<THttpCliente> FReal;
    TTroca& FUltima;
  };

  TFabricaHttpSoConsulta FSoConsulta;
  TTroca FUltima;
};

// ---- the report -----------------------------------------------------------

class TRelatorio {
 public:
  // The stream is held by reference, so the caller keeps it alive until Concluir.
  explicit TRelatorio(std::ostream& ASaida) : FSaida(ASaida) {}

  // Each verdict tag is 7 characters wide, and Linha adds a space, so the item names line up under
  // one another.
  void Ok(const std::string& AItem, const std::string& ATexto) { Linha("[OK]   ", AItem, ATexto); }
  void Aviso(const std::string& AItem, const std::string& ATexto, const std::string& AOQueFazer) {
    ++FAvisos;
    Linha("[AVISO]", AItem, ATexto);
    OQueFazer(AOQueFazer);
  }
  void Falha(const std::string& AItem, const std::string& ATexto, const std::string& AOQueFazer) {
    ++FFalhas;
    Linha("[FALHA]", AItem, ATexto);
    OQueFazer(AOQueFazer);
  }
  // A check its prerequisite kept from running: already counted there.
  void NaoFeita(const std::string& AItem, const std::string& AMotivo) {
    Linha("[--]   ", AItem, "não verificado: " + AMotivo);
  }

  // The closing line; the exit status.
  int Concluir() {
    // Examples: 0 warnings adds nothing, 1 adds " (1 aviso)", 3 add " (3 avisos)".
    const std::string avisos = FAvisos == 0   ? ""
                               : FAvisos == 1 ? " (1 aviso)"
                                              : " (" + std::to_string(FAvisos) + " avisos)";
    if (FFalhas == 0) {
      FSaida << "Resultado: o serviço pode rodar" << avisos << ".\n";
    } else {
      // For 2 failures and 1 warning this prints "Resultado: o serviço NÃO pode rodar: 2 falhas (1
      // aviso)."
      FSaida << "Resultado: o serviço NÃO pode rodar: " << FFalhas << (FFalhas == 1 ? " falha" : " falhas")
             << avisos << ".\n";
    }
    FSaida.flush();
    // Warnings never change the exit status; only failures make it 1.
    return FFalhas == 0 ? 0 : 1;
  }

 private:
  void Linha(const char* AVeredito, const std::string& AItem, const std::string& ATexto) {
    FSaida << AVeredito << ' ' << AItem << ": " << ATexto << '\n';
  }
  void OQueFazer(const std::string& ATexto) {
    // With an empty text no advice line is printed, as in the interrupted-run failure.
    if (!ATexto.empty()) FSaida << "        O que fazer: " << ATexto << '\n';
  }

  std::ostream& FSaida;
  int FFalhas = 0;
  int FAvisos = 0;
};

// ---- the checks -----------------------------------------------------------

bool Contem(const std::string& ATexto, std::initializer_list<const char*> APalavras) {
  // The match is a case-insensitive substring test on ASCII letters: true on the first word found,
  // false for an empty list.
  for (const char* palavra : APalavras)
    if (MaiusculasAscii(ATexto).find(MaiusculasAscii(palavra)) != std::string::npos) return true;
  return false;
}

// The cause of a transport failure in the HTTP layers' words (libcurl's,
// and ours for WinHTTP) tells where to look.
std::string OQueFazerSemResposta(const std::string& AErro) {
  const std::string proxy =
      "o proxy (no Linux as variáveis https_proxy e HTTPS_PROXY do ambiente do serviço; no Windows "
      "o proxy do sistema)";
  // The order matters: a message that mentions both name resolution and TLS gets the DNS advice.
  if (Contem(AErro, {"resolve"}))
    return "O nome do servidor não foi resolvido: confira o DNS desta máquina e " + proxy + ".";
  if (Contem(AErro, {"ssl", "tls", "certificate"}))
    return "A conexão segura (TLS) falhou: confira a data e a hora desta máquina, os certificados "
           "raiz instalados e se " +
           proxy + " ou um firewall intercepta o HTTPS.";
  return "Não houve conexão: confira o firewall, " + proxy + " e se a nuvem está no ar.";
}

// Firebird's names are at most 31 characters.
std::string NomeIndice(const std::string& ATabela) {
  // Subtracting the 6 characters of "IX_" and "_AT" leaves 25 for the table name, so a
  // 30-character table gives a 31-character index name.
  const size_t espaco = 31 - 6;
  return "IX_" + ATabela.substr(0, espaco) + "_AT";
}

class TVerificacao {
 public:
  TVerificacao(TAmbiente& AAmbiente, TFabricaHttp& AHttp, TRelatorio& ARelatorio,
               const TOpcoesVerificacao& AOpcoes)
      : FAmbiente(AAmbiente),
        FHttp(AHttp),
        FRelatorio(ARelatorio),
        FOpcoes(AOpcoes),
        FAcesso{AAmbiente, FHttp},
        FLog(AAmbiente) {}

  // The order is required, because each check reads what the earlier ones left behind. If the
  // executable's directory is unknown, nothing else runs, since every file the service uses is
  // resolved beside it. Indices must follow both Instrucoes calls, which fill FTabelas, and Nuvem
  // must follow Empresas.
  void Executar() {
    if (!Diretorio()) return;
    Definicao();
    Conexao();
    ServidorBancoDados();
    Empresas(CADASTRO_QUENDA, FEmpresasQuenda);
    Empresas(CADASTRO_LUMIO, FEmpresasLumio);
    Instrucoes(TNuvem::Quenda);
    Instrucoes(TNuvem::Lumio);
    Indices();
    Marcador();
    Nuvem(TNuvem::Quenda, FEmpresasQuenda);
    Nuvem(TNuvem::Lumio, FEmpresasLumio);
    Log();
  }

 private:
  // A table whose changes the passes read, and whether its statements
  // prepared.
  struct TTabelaSincronizada {
    std::string Nome;
    bool InstrucoesFalharam = false;
  };

  bool Diretorio() {
    try {
      FRelatorio.Ok("Diretório do executável", FAmbiente.DiretorioExecutavel());
      return true;
    } catch (const std::exception& erro) {
      FRelatorio.Falha("Diretório do executável", erro.what(),
                       "O serviço lê e grava tudo ao lado do executável; rode-o a partir do "
                       "arquivo instalado.");
      return false;
    }
  }

  void Definicao() {
    const std::string item = "ConnectionDefs.ini";
    // The path is resolved beside the executable, not in the working directory.
    const std::string arquivo = FAmbiente.CaminhoAoLadoDoExecutavel("ConnectionDefs.ini");
    const std::string modelo =
        "Uma seção [Borvan] com DriverID=FB, Server (esta máquina, por exemplo localhost) e "
        "Database (o caminho do banco no servidor); modelo em ConnectionDefs.ini.example.";
    try {
      // Existence is tested first, so a missing file gets the advice to create it rather than the
      // reader's exception.
      if (!FAmbiente.ArquivoExiste(arquivo)) {
        FRelatorio.Falha(item, "não encontrado: " + arquivo, "Crie " + arquivo + ". " + modelo);
        return;
      }
      // If Ler throws, FDefinicao stays empty, and both Conexao and ServidorBancoDados report that
      // they were not run.
      FDefinicao = TDefinicaoConexao::Ler(FAmbiente, arquivo, "Borvan");
      FRelatorio.Ok(item, arquivo + ": [Borvan] DriverID=" + FDefinicao->DriverID +
                              ", Server=" + FDefinicao->Server + ", Database=" + FDefinicao->Database +
                              ", CharacterSet=" + FDefinicao->CharacterSet);
    } catch (const std::exception& erro) {
      FRelatorio.Falha(item, erro.what(), "Corrija " + arquivo + ". " + modelo);
    }
  }

  void Conexao() {
    const std::string item = "Conexão com o banco";
    if (!FDefinicao) {
      FRelatorio.NaoFeita(item, "falta uma definição [Borvan] válida");
      return;
    }
    std::unique_ptr<TConexao> conexao;
    try {
      // When the options supply CriarConexao, it replaces the service's own way of opening the
      // connection.
      conexao = FOpcoes.CriarConexao ? FOpcoes.CriarConexao(FAmbiente) : CriarConexaoBorvan(FAmbiente);
      conexao->Abrir();
    } catch (const std::exception& erro) {
      FRelatorio.Falha(item, FDefinicao->TextoConexao() + ": " + erro.what(),
                       "Confira se o servidor Firebird está rodando e aceita conexões em Server, se "
                       "Database é o caminho do banco nesse servidor e se o usuário SYSDBA tem a "
                       "senha que o serviço usa (fixa no executável).");
      return;
    }
    std::string versao;
    try {
      // A failure of the version query is swallowed: versao stays empty and the connection still
      // counts as OK.
      TQuery query(*conexao);
      query.SetSql("select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database");
      query.Abrir();
      versao = ", Firebird " + query.Texto(0);
    } catch (const std::exception&) {
      // Only the servers before 2.1 lack it; the connection is what counts.
    }
    // FConexao is set only after Abrir succeeds; every later database check tests it.
    FConexao = std::move(conexao);
    FRelatorio.Ok(item, FDefinicao->TextoConexao() + versao);
  }

  void ServidorBancoDados() {
    const std::string item = "Servidor do banco nesta máquina";
    if (!FDefinicao) {
      FRelatorio.NaoFeita(item, "falta uma definição [Borvan] válida");
      return;
    }
    // The service decides on the definition's text once connected; the
    // text alone decides, so it is judged even when the connection failed.
    const TDecisaoServidor decisao = DecidirServidorBancoDados(FAmbiente, FDefinicao->Server);
    // When the decision carries no address or name of its own, the environment's values are used,
    // so the message always names both.
    const std::string ip = decisao.IPLocal ? *decisao.IPLocal : FAmbiente.IPLocal();
    const std::string nome =
        decisao.NomeComputador ? *decisao.NomeComputador : FAmbiente.Minusculas(FAmbiente.NomeComputador());
    const std::string maquina = "esta máquina: nome \"" + nome + "\", endereço \"" + ip + "\"";
    if (decisao.Local) {
      // The wording follows which optional the decision filled: the name is preferred over the
      // address, and with neither set the match is taken as the loopback.
      const char* como = decisao.NomeComputador ? "o nome desta máquina"
                         : decisao.IPLocal      ? "o endereço desta máquina"
                                                : "o loopback";
      FRelatorio.Ok(item, "Server \"" + decisao.Servidor + "\" é " + como + " (" + maquina + ")");
      return;
    }
    // The advice lists the literal values that Server may take on this machine.
    FRelatorio.Falha(item, decisao.Mensagem() + " (comparado com 127.0.0.1, localhost e " + maquina + ")",
                     "O serviço só roda na máquina do servidor de banco. Rode-o lá e escreva em "
                     "Server localhost, 127.0.0.1, \"" +
                         nome + "\" ou \"" + ip + "\", sem porta nem espaços.");
  }

  void Empresas(const TCadastroNuvem& ACadastro, std::optional<TListaEmpresas>& AEmpresas) {
    const std::string nuvem = ACadastro.Nome;
    const std::string item = "Empresas " + nuvem;
    if (!FConexao) {
      FRelatorio.NaoFeita(item, "sem conexão com o banco");
      return;
    }
    try {
      TQuery query(*FConexao);
      query.SetSql(ACadastro.Sql);
      query.Preparar();
      // AEmpresas is assigned only when both preparing and reading succeed; otherwise it stays
      // nullopt and the cloud check for this list is skipped.
      AEmpresas = LerEmpresas(*FConexao, ACadastro);
    } catch (const std::exception& erro) {
      FRelatorio.Falha(item, erro.what(),
                       "O serviço não parte sem ler as empresas inscritas (" + std::string(ACadastro.Sql) +
                           "); confira se o banco é o da retaguarda Borvan, atualizado.");
      return;
    }
    const TListaEmpresas& empresas = *AEmpresas;
    // An empty list is only a warning, but AEmpresas is still set, so the cloud check reports that
    // there is no company to query.
    if (empresas.empty()) {
      FRelatorio.Aviso(item, "nenhuma empresa inscrita",
                       "Nada vai para a nuvem " + nuvem + " enquanto a tabela estiver vazia.");
      return;
    }
    // At most 20 companies are listed; with 23, the line shows 20 entries and then "; … e mais 3".
    constexpr size_t KMostradas = 20;
    std::string lista;
    for (size_t i = 0; i < empresas.size() && i < KMostradas; ++i) {
      const TEmpresa& e = *empresas[i];
      lista += (i == 0 ? "" : "; ") + std::to_string(e.LocalId) + " → \"" + e.Id + "\"";
      if (ACadastro.Quenda) lista += " (grupo \"" + e.GrupoId + "\")";
    }
    if (empresas.size() > KMostradas) lista += "; … e mais " + std::to_string(empresas.size() - KMostradas);
    FRelatorio.Ok(item, std::to_string(empresas.size()) + ": " + lista);

    // Companies are counted by local number and by cloud id to find repeats. The maps iterate in
    // key order, so the repeat warnings come out sorted.
    std::map<int32_t, int> porNumero;
    std::map<std::string, int> porId;
    for (const auto& e : empresas) {
      ++porNumero[e->LocalId];
      ++porId[e->Id];
    }
    const std::string fim = " O passo " + nuvem +
                            " para nessa empresa a cada ciclo, e as empresas depois dela na "
                            "tabela não são enviadas.";
    for (const auto& e : empresas) {
      // The bounds are those of a 16-bit signed integer; LocalId is a wider type and can hold
      // values outside them.
      if (e->LocalId < -32768 || e->LocalId > 32767) {
        FRelatorio.Aviso(
            item,
            "a empresa " + std::to_string(e->LocalId) + " (\"" + e->Id + "\") está fora de -32768..32767",
            "Corrija o número da empresa na tabela." + fim);
      }
      if (e->Id.empty()) {
        FRelatorio.Aviso(item, "a empresa " + std::to_string(e->LocalId) + " está sem EMPRESA_ID",
                         "Preencha EMPRESA_ID com o id da empresa na nuvem " + nuvem +
                             "; sem ele a nuvem não sabe de quem são os dados.");
      }
    }
    for (const auto& [numero, vezes] : porNumero) {
      if (vezes > 1) {
        FRelatorio.Aviso(
            item, "a empresa " + std::to_string(numero) + " aparece " + std::to_string(vezes) + " vezes",
            "Deixe uma linha por empresa: cada repetição envia tudo de novo.");
      }
    }
    for (const auto& [id, vezes] : porId) {
      // Empty ids are skipped here because each company without one was already warned about
      // above.
      if (vezes > 1 && !id.empty()) {
        FRelatorio.Aviso(item, "o id \"" + id + "\" aparece " + std::to_string(vezes) + " vezes",
                         "Empresas diferentes com o mesmo id misturam os seus dados na nuvem " + nuvem +
                             "; deixe um id por empresa.");
      }
    }
  }

  void Instrucoes(TNuvem ANuvem) {
    const std::string nuvem = NomeNuvem(ANuvem);
    if (!FConexao) {
      FRelatorio.NaoFeita("Instruções " + nuvem, "sem conexão com o banco");
      return;
    }
    for (const TEntidade* entidade : PassosServico().De(ANuvem)) {
      const std::vector<TInstrucaoSincronizacao> instrucoes =
          borvan::Instrucoes(*entidade, ANuvem, FAmbiente.Agora());
      // Entities that produce no statements get no report line.
      if (instrucoes.empty()) continue;
      const std::string item = "Instruções " + std::string(entidade->Nome) + " → " + nuvem;

      std::string falhas;
      for (const auto& instrucao : instrucoes) {
        // Each statement is prepared separately, so every failing one is listed, not just the
        // first.
        try {
          TQuery query(*FConexao);
          query.SetSql(instrucao.Sql);
          query.Preparar();
        } catch (const std::exception& erro) {
          falhas += (falhas.empty() ? "" : "; ") + instrucao.Papel + ": " + erro.what();
        }
      }
      // The options have no mark, so no index serves them.
      if (entidade->Caminho(ANuvem)->ExecutarProprio == nullptr)
        Tabela(entidade->Tabela).InstrucoesFalharam |= !falhas.empty();
      if (falhas.empty()) {
        FRelatorio.Ok(
            item, instrucoes.size() == 1 ? "1 preparada" : std::to_string(instrucoes.size()) + " preparadas");
      } else {
        FRelatorio.Falha(item, falhas,
                         "O banco não tem a tabela ou a coluna que a mensagem do Firebird cita; "
                         "atualize o banco da retaguarda. Até lá o passo " +
                             nuvem + " para em " + entidade->Nome +
                             " a cada ciclo, e o que vem depois dele não é enviado.");
      }
    }
  }

  // A linear search keeps the tables in the order they were first seen. The returned reference
  // points into a vector that a later push_back can move, so it is used at once.
  TTabelaSincronizada& Tabela(const std::string& ANome) {
    for (auto& tabela : FTabelas)
      if (tabela.Nome == ANome) return tabela;
    FTabelas.push_back({ANome});
    return FTabelas.back();
  }

  // Every tick reads, per company and table, the rows above the mark: with
  // an index on (EMPRESA, COD_ATUALIZACAO) a quiet table costs a probe,
  // without one the company's whole table.
  void Indices() {
    if (!FConexao) {
      FRelatorio.NaoFeita("Índices", "sem conexão com o banco");
      return;
    }
    // Thanks to the left joins, existentes gets every user table, including tables with no active
    // index.
    std::set<std::string> existentes;
    // Per table, per active index, its columns in order.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> indices;
    try {
      TQuery query(*FConexao);
      query.SetSql(
          "select R.RDB$RELATION_NAME, I.RDB$INDEX_NAME, S.RDB$FIELD_NAME"
          "  from RDB$RELATIONS R"
          "  left join RDB$INDICES I on I.RDB$RELATION_NAME = R.RDB$RELATION_NAME"
          "        and coalesce(I.RDB$INDEX_INACTIVE, 0) = 0"
          "  left join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME"
          " where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0"
          " order by R.RDB$RELATION_NAME, I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION");
      query.Abrir();
      while (!query.Eof()) {
        const std::string tabela = query.Texto(0);
        existentes.insert(tabela);
        // Null index or field columns come from the left joins for tables without an active index;
        // such rows add only the table name. Ordering by segment position keeps each index's
        // columns in index order.
        if (!query.EhNulo(1) && !query.EhNulo(2)) indices[tabela][query.Texto(1)].push_back(query.Texto(2));
        query.Proximo();
      }
    } catch (const std::exception& erro) {
      FRelatorio.Falha("Índices", erro.what(), "Confira as permissões do usuário SYSDBA no banco.");
      return;
    }
    for (const TTabelaSincronizada& tabela : FTabelas) {
      const std::string item = "Índice de " + tabela.Nome;
      // A table that is missing, or whose statements failed, has already been reported as a
      // failure, so its index is not judged.
      if (!existentes.count(tabela.Nome) || tabela.InstrucoesFalharam) {
        FRelatorio.NaoFeita(item, "as instruções da tabela não prepararam");
        continue;
      }
      std::string encontrado;
      // indices[] creates an empty entry for a table with no index; the loop then finds nothing
      // and falls through to the warning.
      for (const auto& [nome, colunas] : indices[tabela.Nome]) {
        // Only the first two columns must be EMPRESA and COD_ATUALIZACAO, in that order, and
        // further columns are allowed. The first matching index in name order is the one reported.
        if (colunas.size() >= 2 && colunas[0] == "EMPRESA" && colunas[1] == "COD_ATUALIZACAO") {
          encontrado = nome;
          break;
        }
      }
      if (!encontrado.empty()) {
        FRelatorio.Ok(item, encontrado + " começa por (EMPRESA, COD_ATUALIZACAO)");
      } else {
        FRelatorio.Aviso(item,
                         "nenhum índice ativo começa por (EMPRESA, COD_ATUALIZACAO): cada ciclo lê "
                         "a tabela inteira de cada empresa",
                         "Peça ao administrador do banco (o serviço nunca o faz): create index " +
                             NomeIndice(tabela.Nome) + " on " + tabela.Nome + " (EMPRESA, COD_ATUALIZACAO);");
      }
    }
  }

  void Marcador() {
    const std::string item = "Marcador de desenvolvedor";
    const std::string arquivo = FAmbiente.CaminhoAoLadoDoExecutavel("Eh.Programador");
    // EhProgramador alone decides; the file path is used only in the advice.
    if (!EhProgramador(FAmbiente)) {
      FRelatorio.Ok(item, "desligado (Eh.Programador ausente): nuvens de produção");
      return;
    }
    FRelatorio.Aviso(item,
                     std::string("ligado: as nuvens são ") + UrlDesenvolvimento(TNuvem::Quenda) + " e " +
                         UrlDesenvolvimento(TNuvem::Lumio) + ", nesta máquina",
                     "Numa instalação de produção apague " + arquivo + ".");
  }

  // One harmless GET through the service's own client: the mark of the
  // first company's first entity of the cloud's pass.
  void Nuvem(TNuvem ANuvem, const std::optional<TListaEmpresas>& AEmpresas) {
    const std::string nuvem = NomeNuvem(ANuvem);
    const std::string item = "Nuvem " + nuvem;
    // The client is built on FAcesso, which sends through FHttp, so its request is recorded and
    // restricted to GETs.
    TClienteNuvem cliente(FAcesso, ANuvem);
    const std::string url = cliente.UrlBase();
    if (!FConexao || !AEmpresas) {
      FRelatorio.NaoFeita(item, url + ": sem a lista de empresas, nada a consultar");
      return;
    }
    if (AEmpresas->empty()) {
      FRelatorio.NaoFeita(item, url + ": nenhuma empresa inscrita para consultar");
      return;
    }
    const TEmpresa& empresa = *AEmpresas->front();
    const TCaminho* caminho = nullptr;
    // The path chosen is the first one in the pass that exists and has no ExecutarProprio, that
    // is, a path that has a mark to query.
    for (const TEntidade* entidade : PassosServico().De(ANuvem)) {
      caminho = entidade->Caminho(ANuvem);
      if (caminho != nullptr && caminho->ExecutarProprio == nullptr) break;
      caminho = nullptr;
    }
    if (caminho == nullptr) {
      FRelatorio.NaoFeita(item, url + ": nenhum passo consulta uma marca");
      return;
    }

    const auto inicio = std::chrono::steady_clock::now();
    // The -1 stays when the call throws or returns no value; after a successful answer it is
    // reported as "not a number".
    int marca = -1;
    std::string erro;
    try {
      marca = cliente.MaxCodigoAtualizacao(caminho->Recurso.Consulta, empresa.Id);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio)
            .count();
    // This is the last request the call made; if the call throws before sending anything, it holds
    // an earlier exchange.
    const TTroca& troca = FHttp.Ultima();
    // If the recorded URL starts with the client's base URL, only the remainder after the base is
    // printed after "GET".
    const bool naBase = troca.Url.compare(0, url.size(), url) == 0;
    const std::string pedido = url + ", GET " + (naBase ? troca.Url.substr(url.size()) : troca.Url);
    std::string status;
    if (troca.Resposta)
      status = ResumoUmaLinha(std::to_string(troca.Resposta->Codigo) + " " + troca.Resposta->Motivo);
    const std::string tempo = " em " + std::to_string(ms) + " ms";

    // The branches are checked in order: no answer, 5xx, 401 or 403, other 4xx, and then a
    // non-error status without a number. A 3xx status reaches the number test.
    if (!troca.Resposta) {
      FRelatorio.Falha(item, pedido + ": sem resposta" + tempo + ": " + erro, OQueFazerSemResposta(erro));
    } else if (troca.Resposta->Codigo >= 500) {
      FRelatorio.Falha(item, pedido + ": " + erro + tempo,
                       "O problema está na nuvem " + nuvem +
                           ": tente de novo mais tarde e, se "
                           "continuar, avise o suporte.");
    } else if (troca.Resposta->Codigo == 401 || troca.Resposta->Codigo == 403) {
      FRelatorio.Falha(item, pedido + ": " + status + tempo + ": a nuvem recusou o token: " + ResumoUmaLinha(erro),
                       "O token é fixo no executável: instale a versão atual do BorvanService ou "
                       "fale com o suporte.");
    } else if (troca.Resposta->Codigo >= 400) {
      FRelatorio.Falha(item, pedido + ": " + status + tempo + ": " + ResumoUmaLinha(erro),
                       "Confira com o suporte se a empresa \"" + empresa.Id + "\" está cadastrada na nuvem " +
                           nuvem + ".");
    } else if (marca == -1) {
      FRelatorio.Falha(item,
                       pedido + ": " + status + tempo +
                           ", mas a resposta não é um número: " + ResumoUmaLinha(troca.Resposta->Corpo, 80),
                       "Algo entre esta máquina e a nuvem (um proxy, um portal da rede) respondeu no "
                       "lugar dela; o serviço não envia nada assim.");
    } else {
      FRelatorio.Ok(item, pedido + ": " + status + tempo + " (marca " + std::to_string(marca) + ")");
    }
  }

  void Log() {
    const std::string item = "Log";
    const std::string arquivo = FLog.GetFullFileName();
    try {
      // TestarAcrescimo is not among the calls TAmbienteSemEscrita refuses, so it reaches the
      // wrapped environment.
      FAmbiente.TestarAcrescimo(arquivo);
    } catch (const std::exception& erro) {
      FRelatorio.Falha(item, erro.what(),
                       "O serviço acrescenta uma linha ao log a cada evento e para quando não "
                       "consegue: " +
                           arquivo +
                           " tem de ser um arquivo comum que o serviço possa gravar (root no Linux, "
                           "LocalSystem no Windows), num disco com escrita, sem outro programa que "
                           "o mantenha aberto.");
      return;
    }
    // A missing size is read as a file that does not exist yet, which the successful test shows
    // could be created.
    const std::optional<int64_t> tamanho = FAmbiente.TamanhoArquivo(arquivo);
    FRelatorio.Ok(item, tamanho ? arquivo + " (" + std::to_string(*tamanho) + " bytes) aceita novas linhas"
                                : arquivo + " ainda não existe; o diretório permite criá-lo");
  }

  TAmbiente& FAmbiente;
  // FHttp is declared before FAcesso, so it is built before FAcesso is initialised with a
  // reference to it; reordering these members would hand FAcesso an unconstructed factory.
  TFabricaHttpConsulta FHttp;
  TRelatorio& FRelatorio;
  const TOpcoesVerificacao& FOpcoes;
  const TAcessoNuvem FAcesso;
  // Never written: it names the log that is looked at.
  TLog FLog;

  // These members carry results from one check to the next; they stay empty or nullopt when the
  // check that fills them fails or does not run.
  std::optional<TDefinicaoConexao> FDefinicao;
  std::unique_ptr<TConexao> FConexao;
  std::optional<TListaEmpresas> FEmpresasQuenda;
  std::optional<TListaEmpresas> FEmpresasLumio;
  std::vector<TTabelaSincronizada> FTabelas;
};

}  // namespace

// Prints the title, runs every check against the no-write environment, and returns 0 when there
// was no failure and 1 otherwise.
int ExecutarVerificacao(TAmbiente& AAmbiente, TFabricaHttp& AHttp, std::ostream& ASaida,
                        const TOpcoesVerificacao& AOpcoes) {
  // Every check sees this wrapper, so a write, copy or deletion throws, and system events are
  // dropped.
  TAmbienteSemEscrita ambiente(AAmbiente);
  std::string versao;
  try {
    // If the version cannot be read, the title simply appears without it.
    versao = " " + TVersaoAplicativo::Execute(ambiente);
  } catch (const std::exception&) {
    // The version only titles the report.
  }
  ASaida << "BorvanService" << versao << ": verificação da instalação\n";
  TRelatorio relatorio(ASaida);
  try {
    // The constructor runs inside the try as well, so an exception while building the checker, for
    // example from TLog, is also reported.
    TVerificacao(ambiente, AHttp, relatorio, AOpcoes).Executar();
  } catch (const std::exception& erro) {
    // The empty advice prints no "O que fazer" line, but the failure is still counted, so the exit
    // status is 1.
    relatorio.Falha("Verificação", std::string("interrompida: ") + erro.what(), "");
  }
  return relatorio.Concluir();
}

}  // namespace borvan
