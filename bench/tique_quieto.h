// The quiet tick: companies enrolled in both clouds, every mark known,
// nothing changed. What one tick costs the database server (page fetches
// and records read, from Firebird's monitoring tables; CPU of the server
// process) and the wall clock, with the clouds answering in memory.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace borvan::bench {

struct TOpcoesTique {
  std::string Isql = "/usr/bin/isql-fb";
  std::string Trabalho;  // work directory
  int Tiques = 7;        // measured ticks per case
};

// Company 1 of each database (N -> path) enrolled in both clouds: one tick
// decided by the maximum of all the company's rows (before) and the real
// tick (after), measured in turns, side by side.
void TiqueQuietoPorN(const TOpcoesTique& AOpcoes, const std::map<long, std::string>& ABancos);

// The real tick with companies 1..k enrolled in both clouds, for every k
// of AEmpresas, on ABanco (which holds at least the largest k).
void TiqueQuietoPorEmpresas(const TOpcoesTique& AOpcoes, const std::string& ABanco,
                            const std::vector<int>& AEmpresas);

}  // namespace borvan::bench
