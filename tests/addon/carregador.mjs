// Resolves the game's module to the stand-in, so the add-on's scripts run under Node unchanged.
const FALSO = new URL("./jogo_falso.mjs", import.meta.url).href;

export async function resolve(especificador, contexto, proximo) {
  if (especificador === "@minecraft/server") return { url: FALSO, shortCircuit: true };
  return proximo(especificador, contexto);
}
