// node --import ./registrar.mjs: plugs the stand-in game in before any test loads the add-on.
import { register } from "node:module";

register("./carregador.mjs", import.meta.url);
