#pragma once
// Generated answers shaped like the music service's: a search result and a large playlist.

#include <cstddef>
#include <string>

namespace quarvel::bench {

// A search answer ({"result":{"songs":[...],"songCount":n},"code":200}) of about `bytes`.
std::string make_search_result(std::size_t bytes);
// A playlist detail answer with tracks, track ids and privileges, of about `bytes`.
std::string make_playlist(std::size_t bytes);
// {"songs":[...]} with `count` songs of five artists each, for path queries.
std::string make_song_array(int count);

}  // namespace quarvel::bench
