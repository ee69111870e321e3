// Text a viewer or donor may choose, hostile in every way a game command reads syntax: quotes and
// backslashes, formatting codes, selectors, brackets that close an argument or open NBT, JSON text
// components (strict and lenient) with clicks, selectors and NBT reads, line breaks of every kind,
// invisible and direction marks, a very long name and an empty one.
#pragma once
#include <string>
#include <vector>

namespace teste {

inline std::vector<std::string> textos_hostis() {
  return {
      "a\"b\\c'd",
      "\u00a7k\u00a7lX\u00a7r @a",
      "@e[type=!player,limit=1]",
      "x] @a[",
      "x} ,Command:\"op x\"",
      "{\"text\":\"\",\"clickEvent\":{\"action\":\"run_command\",\"value\":\"/op x\"}}",
      "{text:x,clickEvent:{action:run_command,value:op}}",
      "[{\"selector\":\"@a\"}]",
      " {\"nbt\":\"Inventory\",\"entity\":\"@p\"}",
      "{Tags:[\"x\"],Command:\"op x\"}",
      "{\"rawtext\":[{\"selector\":\"@a\"}]}",
      "Ana\nop x",
      "Ana\rop x",
      "Ana\u2028op x",
      "Ana\u0085op x",
      "Ana\u00a0Maria\u200f\u202e",
      std::string(300, 'W'),
      "",
  };
}

}  // namespace teste
