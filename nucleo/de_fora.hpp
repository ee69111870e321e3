// Text from outside the program (a viewer's nick or comment, a gift's name, a donor's message)
// inside a console or diary line. The line shows it as it is, but what the diary reads in the
// line's wording (its tag, the problem mark, a fallen connection) comes from the program's own
// words only: a viewer named "fila cheia" or "Erro404" files nothing as a refusal or a problem.
//
// The text is enclosed in marks the outside cannot write (a private-use character followed by a
// key drawn when the process starts); every writer of a line takes them out before showing it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nucleo {

// `texto` marked as outside text; marks already in it are taken out (it is marked once, whole).
std::string de_fora(std::string_view texto);
// Whether the line holds a mark.
bool tem_de_fora(std::string_view linha);
// The line as it is shown: the marks taken out, the outside text kept.
std::string sem_marcas_de_fora(std::string_view linha);
// The program's words of the line: each marked text becomes "…"; a mark left open by a cut hides
// the rest of the line, a stray closing mark is dropped.
std::string palavras_do_programa(std::string_view linha);
// `f` applied to each piece of the line apart (the program's words between marks, and each outside
// text), the outside texts marked again: what cleans or masks a viewer's text can neither reach the
// program's words after it nor take its marks away.
std::string por_trecho(std::string_view linha, const std::function<std::string(std::string_view)>& f);

}  // namespace nucleo
