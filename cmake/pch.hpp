// Headers that most of the program includes and that cost the most to parse. Only what a large
// share of the sources use: a precompiled header is loaded whole by every unit that uses it, so
// one that holds all of Asio (about 200 MB for GCC) costs more to load than most units spend
// parsing. Asio's sockets and Beast stay in the few files that use them.
#pragma once
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
