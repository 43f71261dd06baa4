// The store of named connection definitions (ConnectionDefs.ini).
#include <sstream>
#include <map>

#include "db/ini.h"
#include "base/erros.h"
#include "support/texto.h"

namespace borvan {

namespace {

// Trims spaces, tabs, CRs and LFs from both ends, and an all-blank text gives an empty string. The
// CR matters because std::getline leaves it at the end of each line of a CRLF file.
std::string Aparar(const std::string& ATexto) {
  const auto branco = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  size_t inicio = 0;
  size_t fim = ATexto.size();
  while (inicio < fim && branco(ATexto[inicio])) ++inicio;
  while (fim > inicio && branco(ATexto[fim - 1])) --fim;
  return ATexto.substr(inicio, fim - inicio);
}

// This mark may open the file. LerSecao and AtualizarSecaoIni both look for it only on the first
// line.
const char* const KMarcaUtf8 = "\xEF\xBB\xBF";

// The name inside a section header line ("[ Borvan ]" → "BORVAN"); nullopt
// for any other line. ALinha is already trimmed.
std::optional<std::string> NomeSecao(const std::string& ALinha) {
  if (ALinha.empty() || ALinha.front() != '[') return std::nullopt;
  // A '[' with no ']' is not a header. Text after the first ']' is ignored, so "[A] x" names A.
  const size_t fim = ALinha.find(']');
  if (fim == std::string::npos) return std::nullopt;
  return MaiusculasAscii(Aparar(ALinha.substr(1, fim - 1)));
}

// Keys of section ASecao (names compared without letter case); the first
// occurrence of a key wins. Returns false when the section is absent.
bool LerSecao(std::istream& AEntrada, const std::string& ASecao,
              std::map<std::string, std::string>& AChaves) {
  const std::string procurada = MaiusculasAscii(ASecao);
  bool achou = false;
  bool dentro = false;
  std::string linha;
  bool primeira = true;
  while (std::getline(AEntrada, linha)) {
    // compare works on lines shorter than three bytes, which simply do not match.
    if (primeira && linha.compare(0, 3, KMarcaUtf8) == 0) linha.erase(0, 3);
    primeira = false;
    linha = Aparar(linha);
    if (linha.empty() || linha[0] == ';' || linha[0] == '#') continue;
    if (linha.front() == '[') {
      const auto nome = NomeSecao(linha);
      // A '[' line that is not a header is skipped without touching dentro, so it neither opens
      // nor closes a section.
      if (!nome) continue;
      // Each header sets dentro afresh. A second [ASecao] later in the file turns it back on, so
      // the keys of repeated sections are merged, and try_emplace keeps the earliest.
      dentro = *nome == procurada;
      achou = achou || dentro;
      continue;
    }
    if (!dentro) continue;
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    // Keys are stored upper-cased and values trimmed, so "  driverid = FB " becomes DRIVERID with
    // value "FB". An empty value is still stored, and Interpretar treats it as missing.
    AChaves.try_emplace(MaiusculasAscii(Aparar(linha.substr(0, igual))),
                        Aparar(linha.substr(igual + 1)));
  }
  return achou;
}

}  // namespace

TDefinicaoConexao TDefinicaoConexao::Ler(TAmbiente& AAmbiente, const std::string& AArquivo,
                                         const std::string& ASecao) {
  const auto texto = AAmbiente.LerArquivo(AArquivo);
  // An empty optional from LerArquivo is reported as a missing file.
  if (!texto) throw EBorvanErro("Connection definition file not found: " + AArquivo);
  return Interpretar(*texto, AArquivo, ASecao);
}

TDefinicaoConexao TDefinicaoConexao::Interpretar(const std::string& ATexto, const std::string& AArquivo,
                                                 const std::string& ASecao) {
  std::istringstream arquivo(ATexto);
  std::map<std::string, std::string> chaves;
  // The section is checked first, so a file without [ASecao] names the section rather than a key.
  if (!LerSecao(arquivo, ASecao, chaves)) {
    throw EBorvanErro("Connection definition [" + ASecao + "] not found in " + AArquivo);
  }
  const auto valor = [&](const char* AChave) -> std::string {
    // LerSecao upper-cased the map keys, so the lookup does too: "DriverID" finds DRIVERID.
    const auto item = chaves.find(MaiusculasAscii(AChave));
    if (item == chaves.end() || item->second.empty()) {
      throw EBorvanErro("Connection definition [" + ASecao + "] in " + AArquivo + " has no " +
                        AChave);
    }
    // A NUL would cut the connection text short of what the host check saw.
    if (item->second.find('\0') != std::string::npos) {
      throw EBorvanErro("Connection definition [" + ASecao + "] in " + AArquivo +
                        " has a NUL byte in " + AChave);
    }
    return item->second;
  };

  TDefinicaoConexao definicao;
  definicao.DriverID = valor("DriverID");
  // The check ignores letter case, so "fb" passes, but DriverID keeps the text as written.
  if (MaiusculasAscii(definicao.DriverID) != "FB") {
    throw EBorvanErro("Connection definition [" + ASecao + "] in " + AArquivo + " has DriverID " +
                      definicao.DriverID + ", expected FB");
  }
  definicao.Server = valor("Server");
  definicao.Database = valor("Database");
  // An absent or empty CharacterSet gives UTF8. Any other value goes through valor, which applies
  // its NUL check.
  const auto conjunto = chaves.find("CHARACTERSET");
  definicao.CharacterSet =
      conjunto == chaves.end() || conjunto->second.empty() ? "UTF8" : valor("CharacterSet");
  return definicao;
}

// For example, "srv01/3051" and "C:\Dados\BORVAN.FDB" give "srv01/3051:C:\Dados\BORVAN.FDB".
std::string TDefinicaoConexao::TextoConexao() const { return Server + ":" + Database; }

std::optional<std::string> AtualizarSecaoIni(const std::string& ATexto, const std::string& ASecao,
                                             const std::vector<std::pair<std::string, std::string>>& AValores) {
  for (const auto& [chave, valor] : AValores) {
    // The length-3 constructor keeps the NUL, where a plain literal would end before it.
    if ((chave + valor).find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      throw EBorvanErro("Valor inválido para " + chave + " em [" + ASecao + "]: quebra de linha ou NUL");
  }

  // The lines with their own ends ("\r\n", "\n", or none on the last).
  struct TLinha {
    std::string Texto, Fim;
  };
  std::vector<TLinha> linhas;
  // Splits on '\n' only, so "a\r\nb" gives {"a","\r\n"} and {"b",""}. A text ending in a line
  // break gets no trailing empty line, and an empty text gets no lines.
  for (size_t inicio = 0; inicio < ATexto.size();) {
    size_t quebra = ATexto.find('\n', inicio);
    if (quebra == std::string::npos) {
      linhas.push_back({ATexto.substr(inicio), ""});
      break;
    }
    const bool cr = quebra > inicio && ATexto[quebra - 1] == '\r';
    linhas.push_back({ATexto.substr(inicio, quebra - inicio - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
    inicio = quebra + 1;
  }
  // New lines follow the file: CRLF when the text is empty or holds any CRLF, otherwise LF.
  const std::string fimNovo = ATexto.empty() || ATexto.find("\r\n") != std::string::npos ? "\r\n" : "\n";

  const std::string procurada = MaiusculasAscii(ASecao);
  // feitas marks each value whose key has been met, so only the first occurrence of a key is
  // updated.
  std::vector<bool> feitas(AValores.size(), false);
  bool mudou = false;
  bool dentro = false;
  bool naPrimeira = false;
  // Where missing keys go: after the last line of the first matching
  // section that is not blank.
  std::optional<size_t> posicaoNovas;
  for (size_t i = 0; i < linhas.size(); ++i) {
    std::string linha = linhas[i].Texto;
    // The mark is removed only from this parsing copy; linhas keeps it and writes it back.
    if (i == 0 && linha.compare(0, 3, KMarcaUtf8) == 0) linha.erase(0, 3);
    linha = Aparar(linha);
    if (const auto nome = NomeSecao(linha)) {
      dentro = *nome == procurada;
      // naPrimeira holds only in the first matching section. A repeated section can still have
      // keys updated, but it never moves posicaoNovas.
      naPrimeira = dentro && !posicaoNovas;
      if (naPrimeira) posicaoNovas = i + 1;
      continue;
    }
    // Blank lines do not advance posicaoNovas, so new keys land before the blank lines closing the
    // section. Comments do advance it, because the position moves before the comment check.
    if (!dentro || linha.empty()) continue;
    if (naPrimeira) posicaoNovas = i + 1;
    if (linha[0] == ';' || linha[0] == '#') continue;
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = Aparar(linha.substr(0, igual));
    for (size_t v = 0; v < AValores.size(); ++v) {
      if (feitas[v] || MaiusculasAscii(chave) != MaiusculasAscii(AValores[v].first)) continue;
      feitas[v] = true;
      // Values are compared trimmed, so " SERVER = srv " already holds "srv" and stays untouched.
      // A changed line is rebuilt from the trimmed key, "=" and the new value, which drops its
      // spacing.
      if (Aparar(linha.substr(igual + 1)) != AValores[v].second) {
        linhas[i].Texto = chave + "=" + AValores[v].second;
        mudou = true;
      }
    }
  }

  std::vector<TLinha> novas;
  if (!posicaoNovas) {
    novas.push_back({"[" + ASecao + "]", fimNovo});
    posicaoNovas = linhas.size();
  }
  for (size_t v = 0; v < AValores.size(); ++v)
    if (!feitas[v]) novas.push_back({AValores[v].first + "=" + AValores[v].second, fimNovo});
  // When the section is missing, novas holds at least the header, so even an empty AValores adds
  // the section.
  if (!mudou && novas.empty()) return std::nullopt;
  // The line the new ones follow gets an end, if it was the last without.
  if (*posicaoNovas > 0 && linhas[*posicaoNovas - 1].Fim.empty()) linhas[*posicaoNovas - 1].Fim = fimNovo;
  linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(*posicaoNovas), novas.begin(), novas.end());

  std::string texto;
  for (const TLinha& linha : linhas) texto += linha.Texto + linha.Fim;
  return texto;
}

}  // namespace borvan
