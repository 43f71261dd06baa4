/*
 * Reports, without changing anything, how far each company's entities in each of the two clouds
 * lag behind the local database, as text or JSON, and returns a monitoring exit code.
 * ExecutarSituacao checks ConnectionDefs.ini and reads each cloud's companies. It builds one
 * TLeitura per cloud, company and entity, then fills the cloud side in parallel with LerNuvens and
 * the database side one reading at a time with LerBanco. LerBanco must run second because it
 * dereferences the mark or digest that LerNuvens stored, and it skips readings that already carry
 * an error. Somar and Codigo turn the readings and any company-list errors into totals and a code,
 * which feed both writers and the return value.
 */
#include "service/situacao.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cliente_nuvem.h"
#include "db/consulta.h"
#include "db/ini.h"
#include "service/envios_parados.h"
#include "service/principal_service.h"
#include "service/somente_leitura.h"
#include "support/json.h"
#include "support/texto.h"
#include "support/utilidades.h"
#include "sync/opcoes.h"
#include "sync/sincronizador.h"

namespace borvan {
namespace {

// One entity of one company in one cloud, as far as it could be read.
struct TLeitura {
  TNuvem Nuvem = TNuvem::Quenda;
  const TEmpresa* Empresa = nullptr;
  // Empresa points into the owning TCadastroLido's company list, so a reading must not outlive the
  // cadastros vector it was built from.
  const TEntidade* Entidade = nullptr;
  // The cloud's side: the mark, or the options' digest.
  std::optional<int32_t> MarcaNuvem = std::nullopt;
  std::optional<std::string> Md5Nuvem = std::nullopt;
  // The database's: the highest code from the mark on (none when no row
  // is there), the rows the run would send; the options' digest.
  std::optional<int32_t> MaximoBanco = std::nullopt;
  // For digest entities this is 0 or 1, where 1 means the two digests differ. Otherwise it counts
  // the rows of the send query. It stays 0 whenever Erro is set.
  int64_t Pendentes = 0;
  std::optional<std::string> Md5Banco = std::nullopt;
  // What kept it from being read; empty when it was.
  std::string Erro = {};
  // Points into the parados vector of ExecutarSituacao. It is null when no stalled send matched
  // this cloud, company and table.
  const TEnvioParado* Parado = nullptr;

  // Decides which pair of optionals a reading uses: Md5Nuvem/Md5Banco when the path has its own
  // executor, MarcaNuvem/MaximoBanco otherwise.
  bool PorDigest() const { return Entidade->Caminho(Nuvem)->ExecutarProprio != nullptr; }
};

// A cloud's companies, or why they could not be read.
struct TCadastroLido {
  TNuvem Nuvem;
  const TCadastroNuvem* Cadastro;
  TListaEmpresas Empresas;
  std::string Erro;
};

// The GETs, AParalelas at a time; each worker keeps one client per cloud.
void LerNuvens(std::vector<TLeitura>& ALeituras, const TAcessoNuvem& AAcesso, int AParalelas) {
  // Each fetch-add hands out a distinct index, so every reading is taken by exactly one worker.
  // Each worker writes only its own element, which is why no lock is needed.
  std::atomic<size_t> proxima{0};
  const auto trabalhar = [&] {
    // Slot 0 holds the Quenda client and slot 1 any other cloud. Clients are built lazily, so a
    // worker only creates the clients for the clouds it actually meets.
    std::optional<TClienteNuvem> clientes[2];
    for (size_t i; (i = proxima++) < ALeituras.size();) {
      TLeitura& leitura = ALeituras[i];
      const TCaminho& caminho = *leitura.Entidade->Caminho(leitura.Nuvem);
      try {
        std::optional<TClienteNuvem>& cliente = clientes[leitura.Nuvem == TNuvem::Quenda ? 0 : 1];
        if (!cliente) cliente.emplace(AAcesso, leitura.Nuvem);
        if (leitura.PorDigest()) {
          leitura.Md5Nuvem = cliente->Consultar(caminho.Recurso.Consulta, leitura.Empresa->Id);
        } else {
          const int marca = cliente->MaxCodigoAtualizacao(caminho.Recurso.Consulta, leitura.Empresa->Id);
          // A -1 is turned into an exception so that it ends up in Erro like any other cloud
          // failure.
          if (marca == -1) throw ENuvem("a nuvem não respondeu um número como marca");
          leitura.MarcaNuvem = marca;
        }
      } catch (const std::exception& erro) {
        // The "nuvem: " prefix tells which side failed. LerBanco later skips this reading because
        // Erro is no longer empty.
        leitura.Erro = std::string("nuvem: ") + erro.what();
      }
    }
  };
  std::vector<std::thread> trabalhadores;
  // At least one worker, but never more than there are readings. For example, Paralelas 8 with 3
  // readings starts 3 threads, Paralelas 0 starts 1, and 0 readings start none.
  const size_t quantos = std::min<size_t>(std::max(AParalelas, 1), ALeituras.size());
  for (size_t t = 0; t < quantos; ++t) trabalhadores.emplace_back(trabalhar);
  for (std::thread& trabalhador : trabalhadores) trabalhador.join();
}

// The database's side of every reading whose cloud answered, one after
// the other on the one connection.
void LerBanco(std::vector<TLeitura>& ALeituras, TConexao& AConexao, const TDataHora& AAgora) {
  for (TLeitura& leitura : ALeituras) {
    // A reading whose cloud failed has neither a mark nor a digest, so the dereferences below
    // would be invalid.
    if (!leitura.Erro.empty()) continue;
    const TCaminho& caminho = *leitura.Entidade->Caminho(leitura.Nuvem);
    try {
      if (leitura.PorDigest()) {
        leitura.Md5Banco = CodigoMd5Opcoes(AConexao, caminho, leitura.Empresa->LocalId);
        // Any digest mismatch counts as exactly one pending item.
        leitura.Pendentes = *leitura.Md5Banco == *leitura.Md5Nuvem ? 0 : 1;
        continue;
      }
      {
        TQuery maximo(AConexao);
        maximo.Reutilizavel();
        maximo.SetSql(SqlMaximoDesde(*leitura.Entidade));
        maximo.ParamSmallInt("EMPRESA", leitura.Empresa->LocalId);
        maximo.ParamInteger("COD_ATUALIZACAO", *leitura.MarcaNuvem);
        maximo.Abrir();
        // A null maximum means no row from the mark on, which leaves MaximoBanco empty; the text
        // report then prints "abaixo da marca". For example, mark 11 with rows at 13 and 14 gives
        // 14.
        if (!maximo.EhNulo(0)) leitura.MaximoBanco = maximo.Inteiro(0);
      }
      // The rows the run would send, each with its own filter (payment
      // methods Lumio never takes, receivables without a customer): the
      // rows above the mark that the run skips are never pending.
      TQuery envio(AConexao);
      AbrirEnvio(envio, caminho, leitura.Empresa->LocalId, *leitura.MarcaNuvem, AAgora);
      // Counts by walking the cursor. For example, the rows at 13 and 14 above mark 11 give 2.
      for (; !envio.Eof(); envio.Proximo()) ++leitura.Pendentes;
    } catch (const std::exception& erro) {
      // Values already set before the exception may remain, but Veredito and Somar check Erro
      // first, so the reading still counts as unread.
      leitura.Erro = std::string("banco: ") + erro.what();
    }
  }
}

std::string Veredito(const TLeitura& ALeitura) {
  // The error takes precedence over any count and is condensed to one line with a limit of 300.
  if (!ALeitura.Erro.empty()) return ResumoUmaLinha(ALeitura.Erro, 300);
  if (ALeitura.Pendentes == 0) return "em dia";
  // For example, 1 gives "1 pendente" and 2 gives "2 pendentes".
  return std::to_string(ALeitura.Pendentes) + (ALeitura.Pendentes == 1 ? " pendente" : " pendentes");
}

struct TTotais {
  int Entidades = 0, EmDia = 0, ComPendencias = 0, Ilegiveis = 0;
  int64_t Pendentes = 0;
};

// Each reading lands in exactly one of EmDia, ComPendencias or Ilegiveis. A company list that
// failed adds to Ilegiveis without adding to Entidades. For example, Clientes 2 behind in both
// clouds gives ComPendencias 2 and Pendentes 4.
TTotais Somar(const std::vector<TLeitura>& ALeituras, const std::vector<TCadastroLido>& ACadastros) {
  TTotais totais;
  for (const TLeitura& leitura : ALeituras) {
    ++totais.Entidades;
    if (!leitura.Erro.empty()) {
      ++totais.Ilegiveis;
    } else if (leitura.Pendentes > 0) {
      ++totais.ComPendencias;
      totais.Pendentes += leitura.Pendentes;
    } else {
      ++totais.EmDia;
    }
  }
  for (const TCadastroLido& cadastro : ACadastros)
    if (!cadastro.Erro.empty()) ++totais.Ilegiveis;
  return totais;
}

int Codigo(const TTotais& ATotais) {
  // Unreadable outranks pending: a single unread reading yields SITUACAO_ILEGIVEL even when others
  // are pending.
  if (ATotais.Ilegiveis > 0) return SITUACAO_ILEGIVEL;
  return ATotais.ComPendencias > 0 ? SITUACAO_PENDENTE : SITUACAO_EM_DIA;
}

const char* TextoCodigo(int ACodigo) {
  switch (ACodigo) {
    case SITUACAO_EM_DIA: return "tudo em dia";
    case SITUACAO_PENDENTE: return "há linhas pendentes";
    case SITUACAO_ILEGIVEL: return "uma nuvem ou o banco não pôde ser lido";
    // Covers SITUACAO_SEM_CONFIGURACAO and any other unexpected value.
    default: return "sem configuração utilizável";
  }
}

// ---- the report, as text and as JSON ---------------------------------------

void EscreverTexto(std::ostream& ASaida, const std::vector<TCadastroLido>& ACadastros,
                   const std::vector<TLeitura>& ALeituras, const TAcessoNuvem& AAcesso) {
  for (const TCadastroLido& cadastro : ACadastros) {
    // A temporary client is built only to print the cloud's base URL.
    ASaida << NomeNuvem(cadastro.Nuvem) << ": " << TClienteNuvem(AAcesso, cadastro.Nuvem).UrlBase() << '\n';
    if (!cadastro.Erro.empty()) {
      ASaida << "  empresas não lidas: " << ResumoUmaLinha(cadastro.Erro, 300) << '\n';
      continue;
    }
    if (cadastro.Empresas.empty()) ASaida << "  nenhuma empresa inscrita\n";
    for (const auto& empresa : cadastro.Empresas) {
      ASaida << "  Empresa " << empresa->LocalId << " \"" << empresa->Id << "\"\n";
      for (const TLeitura& leitura : ALeituras) {
        // Readings are matched to their company by pointer, so each company line lists its
        // entities in the order of the readings vector.
        if (leitura.Empresa != empresa.get()) continue;
        ASaida << "    " << leitura.Entidade->Nome << ": ";
        // Only readings without an error print the cloud and database sides, because their
        // optionals are filled only in that case.
        if (leitura.Erro.empty() && leitura.PorDigest()) {
          ASaida << "nuvem " << (leitura.Md5Nuvem->empty() ? "(vazio)" : *leitura.Md5Nuvem) << ", banco "
                 << *leitura.Md5Banco << ": ";
        } else if (leitura.Erro.empty()) {
          ASaida << "nuvem " << *leitura.MarcaNuvem << ", banco "
                 << (leitura.MaximoBanco ? std::to_string(*leitura.MaximoBanco) : "abaixo da marca") << ": ";
        }
        ASaida << Veredito(leitura) << '\n';
        if (leitura.Parado != nullptr) {
          ASaida << "      envio parado desde " << leitura.Parado->Desde << " (" << leitura.Parado->Ciclos
                 << " ciclos): " << leitura.Parado->Erro << '\n';
        }
      }
    }
  }
  // Recomputed from the same inputs that ExecutarSituacao uses for its return code, so the printed
  // code always matches the exit code.
  const TTotais totais = Somar(ALeituras, ACadastros);
  ASaida << "Totais: " << totais.Entidades << " entidades, " << totais.EmDia << " em dia, " << totais.ComPendencias
         << " com pendências (" << totais.Pendentes << (totais.Pendentes == 1 ? " linha" : " linhas") << "), "
         << totais.Ilegiveis << " não lidas.\n";
  const int codigo = Codigo(totais);
  ASaida << "Resultado: " << TextoCodigo(codigo) << " (código " << codigo << ").\n";
}

void EscreverJson(std::ostream& ASaida, const std::string& AVersao, const std::vector<TCadastroLido>& ACadastros,
                  const std::vector<TLeitura>& ALeituras, const TAcessoNuvem& AAcesso) {
  const TTotais totais = Somar(ALeituras, ACadastros);
  TJsonEscritor json;
  json.IniciarObjeto();
  json.Texto("versao", AVersao);
  json.Inteiro("codigo", Codigo(totais));
  json.Nome("nuvens");
  json.IniciarArray();
  for (const TCadastroLido& cadastro : ACadastros) {
    json.IniciarObjeto();
    json.Texto("nuvem", NomeNuvem(cadastro.Nuvem));
    json.Texto("url", TClienteNuvem(AAcesso, cadastro.Nuvem).UrlBase());
    if (!cadastro.Erro.empty()) json.Texto("erro", cadastro.Erro);
    json.Nome("empresas");
    json.IniciarArray();
    for (const auto& empresa : cadastro.Empresas) {
      json.IniciarObjeto();
      json.Inteiro("empresa", empresa->LocalId);
      json.Texto("id", empresa->Id);
      json.Nome("entidades");
      json.IniciarArray();
      for (const TLeitura& leitura : ALeituras) {
        if (leitura.Empresa != empresa.get()) continue;
        json.IniciarObjeto();
        json.Texto("entidade", leitura.Entidade->Nome);
        json.Texto("tabela", leitura.Entidade->Tabela);
        if (leitura.MarcaNuvem) json.Inteiro("marcaNuvem", *leitura.MarcaNuvem);
        if (leitura.MaximoBanco) json.Inteiro("maximoBanco", *leitura.MaximoBanco);
        if (leitura.Md5Nuvem) json.Texto("codigoMd5Nuvem", *leitura.Md5Nuvem);
        if (leitura.Md5Banco) json.Texto("codigoMd5Banco", *leitura.Md5Banco);
        // pendentes appears only without an error and erro only with one, so a script can tell the
        // two cases apart by which key is present.
        if (leitura.Erro.empty()) json.Inteiro("pendentes", leitura.Pendentes);
        if (!leitura.Erro.empty()) json.Texto("erro", leitura.Erro);
        json.Texto("veredito", Veredito(leitura));
        if (leitura.Parado != nullptr) {
          // A named nested object, closed by the FinalizarObjeto just below, before the entity's
          // own object is closed.
          json.IniciarObjeto("parado");
          json.Texto("desde", leitura.Parado->Desde);
          json.Inteiro("ciclos", leitura.Parado->Ciclos);
          json.Texto("erro", leitura.Parado->Erro);
          json.FinalizarObjeto();
        }
        json.FinalizarObjeto();
      }
      json.FinalizarArray();
      json.FinalizarObjeto();
    }
    json.FinalizarArray();
    json.FinalizarObjeto();
  }
  json.FinalizarArray();
  json.IniciarObjeto("totais");
  json.Inteiro("entidades", totais.Entidades);
  json.Inteiro("emDia", totais.EmDia);
  json.Inteiro("comPendencias", totais.ComPendencias);
  json.Inteiro("pendentes", totais.Pendentes);
  json.Inteiro("naoLidas", totais.Ilegiveis);
  json.FinalizarObjeto();
  json.FinalizarObjeto();
  ASaida << json.Conteudo() << '\n';
}

// Before any reading: the configuration itself is missing or unusable.
int SemConfiguracao(std::ostream& ASaida, bool AJson, const std::string& AVersao, const std::string& AMotivo) {
  // Both forms name the same code 3 that is returned, so the output and the exit code agree.
  if (AJson) {
    TJsonEscritor json;
    json.IniciarObjeto();
    json.Texto("versao", AVersao);
    json.Inteiro("codigo", SITUACAO_SEM_CONFIGURACAO);
    json.Texto("erro", AMotivo);
    json.FinalizarObjeto();
    ASaida << json.Conteudo() << '\n';
  } else {
    ASaida << "Sem configuração utilizável: " << AMotivo << '\n'
           << "Resultado: " << TextoCodigo(SITUACAO_SEM_CONFIGURACAO) << " (código " << SITUACAO_SEM_CONFIGURACAO
           << ").\n";
  }
  return SITUACAO_SEM_CONFIGURACAO;
}

}  // namespace

int ExecutarSituacao(TAmbiente& AAmbienteReal, TFabricaHttp& AHttpReal, std::ostream& ASaida,
                     const TOpcoesSituacao& AOpcoes) {
  // Every later call goes through these wrappers and never through AAmbienteReal or AHttpReal
  // directly.
  TAmbienteSemEscrita ambiente(AAmbienteReal);
  TFabricaHttpSoConsulta http(AHttpReal);
  const TAcessoNuvem acesso{ambiente, http};
  std::string versao;
  try {
    // On failure versao stays empty and the report is produced anyway.
    versao = TVersaoAplicativo::Execute(ambiente);
  } catch (const std::exception&) {
    // The version only titles the report.
  }
  if (!AOpcoes.Json) ASaida << "BorvanService " << versao << ": situação das empresas\n";

  const std::string arquivo = ambiente.CaminhoAoLadoDoExecutavel("ConnectionDefs.ini");
  try {
    // A missing file and any exception while reading the "Borvan" definition both end with code 3,
    // before any connection is created.
    if (!ambiente.ArquivoExiste(arquivo))
      return SemConfiguracao(ASaida, AOpcoes.Json, versao, "não encontrado: " + arquivo);
    TDefinicaoConexao::Ler(ambiente, arquivo, "Borvan");
  } catch (const std::exception& erro) {
    return SemConfiguracao(ASaida, AOpcoes.Json, versao, erro.what());
  }

  std::unique_ptr<TConexao> conexao =
      AOpcoes.CriarConexao ? AOpcoes.CriarConexao(ambiente) : CriarConexaoBorvan(ambiente);
  std::vector<TCadastroLido> cadastros;
  cadastros.push_back({TNuvem::Quenda, &CADASTRO_QUENDA, {}, {}});
  cadastros.push_back({TNuvem::Lumio, &CADASTRO_LUMIO, {}, {}});
  for (TCadastroLido& cadastro : cadastros) {
    try {
      // On failure Empresas stays empty, so this cloud gets no readings, but Somar counts its
      // error as unreadable.
      cadastro.Empresas = LerEmpresas(*conexao, *cadastro.Cadastro);
    } catch (const std::exception& erro) {
      cadastro.Erro = std::string("banco: ") + erro.what();
    }
  }

  const std::vector<TEnvioParado> parados = LerEnviosParados(ambiente);
  std::vector<TLeitura> leituras;
  for (const TCadastroLido& cadastro : cadastros) {
    for (const auto& empresa : cadastro.Empresas) {
      for (const TEntidade* entidade : PassosServico().De(cadastro.Nuvem)) {
        TLeitura leitura{.Nuvem = cadastro.Nuvem, .Empresa = empresa.get(), .Entidade = entidade};
        for (const TEnvioParado& parado : parados) {
          // The match uses the cloud name, local id, company id and table; if several stalled
          // sends match, the last one wins.
          if (parado.Nuvem == NomeNuvem(cadastro.Nuvem) && parado.Empresa == empresa->LocalId &&
              parado.EmpresaId == empresa->Id && parado.Tabela == entidade->Tabela)
            leitura.Parado = &parado;
        }
        // Readings are ordered by cloud, then company, then entity in the pass order, and the
        // writers rely on that order for grouping.
        leituras.push_back(leitura);
      }
    }
  }
  // The cloud side must be read first, since LerBanco relies on its marks, digests and errors.
  LerNuvens(leituras, acesso, AOpcoes.Paralelas);
  LerBanco(leituras, *conexao, ambiente.Agora());
  // The connection is closed before writing, because the writers use only what the readings
  // already hold.
  conexao->Fechar();

  if (AOpcoes.Json) {
    EscreverJson(ASaida, versao, cadastros, leituras, acesso);
  } else {
    EscreverTexto(ASaida, cadastros, leituras, acesso);
  }
  ASaida.flush();
  return Codigo(Somar(leituras, cadastros));
}

}  // namespace borvan
