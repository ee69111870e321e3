// A Minecraft Bedrock game for the tests. It joins the program's /connect server as the game does
// (WebSocket client, the encryption sub-protocol offered), answers its commands, and when asked
// with `enableencryption` agrees a key on P-384 and from then on enciphers both ways with
// AES-256-CFB8, one stream each way, as the game does.
//
// Driven by JSON lines on standard input; reports every step as a JSON line on standard output,
// numbered ("n": 1, 2, ...) so the test can wait for the next one:
//   {"cmd":"conectar","url":"ws://127.0.0.1:P/k3x9","origem":"127.0.0.2","protocolos":[...],
//    "cabecalhos":{...},"roteiro":{...}}
//   {"cmd":"enviar","obj":{...},"texto":false}   one message (enciphered once the cipher is on;
//                                                "texto": ciphertext in a text frame)
//   {"cmd":"enviar_claro","texto":"..."}         one plain text frame, whatever the cipher
//   {"cmd":"ping","dados":"oi"}   {"cmd":"soltar"}   {"cmd":"fechar","codigo":1000}   {"cmd":"sair"}
// The script (roteiro):
//   cifra: "der" (default) | "ponto" | "sem_chave" | "chave_ruim" | "silencio" | "fechar"
//   respostas: "auto" (default) | "nenhuma" | "invertidas" (held until "soltar", then sent newest first)
//   atras_da_resposta: [objects]  sent enciphered right behind the enableencryption reply
//   claro_atras_da_resposta: text  a plain text frame sent right behind the reply
//   texto_cifrado: true           enciphered messages go in text frames
//   chaveta_cifrada: true         a key whose ciphertext of the first "{" is "{" again
// Reports: pronto, aberto {protocolo}, recebido {msg, tipo, cifrado}, cifra {forma},
//   pong {dados}, fechado {codigo}, erro {texto}.
import crypto from 'node:crypto';
import readline from 'node:readline';
import WebSocket from 'ws';

const CABECALHO_DER = Buffer.from('3076301006072a8648ce3d020106052b81040022036200', 'hex');

let n = 0;
function relatar(ev, extra = {}) {
  process.stdout.write(JSON.stringify({ n: ++n, ev, ...extra }) + '\n');
}

let ws = null;
let roteiro = {};
let ida = null;    // the cipher of what the game sends
let volta = null;  // the decipher of what the game receives
const retidas = [];

function enviarMensagem(obj, comoTexto = roteiro.texto_cifrado) {
  const texto = JSON.stringify(obj);
  if (ida) {
    ws.send(ida.update(Buffer.from(texto, 'utf8')), { binary: !comoTexto });
  } else {
    ws.send(texto);
  }
}

function resposta(rid, corpo) {
  return {
    header: { version: 1, requestId: rid, messagePurpose: 'commandResponse', messageType: 'commandResponse' },
    body: corpo,
  };
}

function responder(obj) {
  if (roteiro.respostas === 'nenhuma') return;
  if (roteiro.respostas === 'invertidas') {
    retidas.push(obj);
    return;
  }
  enviarMensagem(obj);
}

function ligarCifra(rid, linha) {
  const m = /^enableencryption "([^"]+)" "([^"]*)" (\S+)$/.exec(linha);
  const modo = roteiro.cifra ?? 'der';
  if (!m) {
    relatar('erro', { texto: 'enableencryption mal formado: ' + linha });
    return;
  }
  if (modo === 'silencio') return;
  if (modo === 'fechar') {
    ws.terminate();
    return;
  }
  if (modo === 'sem_chave') {
    enviarMensagem(resposta(rid, { statusCode: -2147483648, statusMessage: 'x'.repeat(150) }));
    return;
  }
  // With "chaveta_cifrada", key pairs are drawn until the ciphertext of "{" is "{" itself (one in
  // 256): the game's first enciphered message then begins with the byte a plain one does.
  const doPrograma = Buffer.from(m[1], 'base64');
  let ecdh, chave, iv;
  for (let tentativa = 0; ; ++tentativa) {
    ecdh = crypto.createECDH('secp384r1');
    ecdh.generateKeys();
    if (modo === 'chave_ruim') break;
    const segredo = ecdh.computeSecret(doPrograma.subarray(doPrograma.length - 97));
    chave = crypto.createHash('sha256').update(Buffer.concat([Buffer.from(m[2], 'base64'), segredo])).digest();
    iv = chave.subarray(0, 16);
    if (!roteiro.chaveta_cifrada || tentativa >= 20000) break;
    if (crypto.createCipheriv('aes-256-cfb8', chave, iv).update(Buffer.from('{'))[0] === 0x7b) break;
  }
  let ponto = ecdh.getPublicKey();
  if (modo === 'chave_ruim') {
    ponto = Buffer.from(ponto);
    ponto[96] ^= 1;
  }
  const chaveTexto = (modo === 'ponto' ? ponto : Buffer.concat([CABECALHO_DER, ponto])).toString('base64');
  enviarMensagem(resposta(rid, { publicKey: chaveTexto, statusCode: 0 }));
  if (modo === 'chave_ruim') return;

  ida = crypto.createCipheriv('aes-256-cfb8', chave, iv);
  volta = crypto.createDecipheriv('aes-256-cfb8', chave, iv);
  relatar('cifra', { forma: modo, modo: m[3] });
  if (roteiro.claro_atras_da_resposta !== undefined) ws.send(roteiro.claro_atras_da_resposta);
  for (const obj of roteiro.atras_da_resposta ?? []) enviarMensagem(obj);
}

function aoReceber(dados, binario) {
  const cifrado = binario && volta !== null;
  const bytes = cifrado ? volta.update(dados) : dados;
  let msg;
  try {
    msg = JSON.parse(bytes.toString('utf8'));
  } catch (e) {
    relatar('erro', { texto: 'mensagem ilegível: ' + e.message, bytes: bytes.length });
    return;
  }
  relatar('recebido', { msg, tipo: binario ? 'bin' : 'texto', cifrado });
  const cab = msg.header ?? {};
  if (cab.messagePurpose !== 'commandRequest') return;
  const linha = msg.body?.commandLine ?? '';
  if (linha.startsWith('enableencryption ')) {
    ligarCifra(cab.requestId, linha);
    return;
  }
  responder(resposta(cab.requestId, { statusCode: 0, statusMessage: 'ok: ' + linha }));
}

function conectar(c) {
  roteiro = c.roteiro ?? {};
  const opcoes = { perMessageDeflate: false, headers: c.cabecalhos ?? {} };
  if (c.origem) opcoes.localAddress = c.origem;
  ws = new WebSocket(c.url, c.protocolos ?? ['com.microsoft.minecraft.wsencrypt'], opcoes);
  ws.on('open', () => relatar('aberto', { protocolo: ws.protocol }));
  ws.on('message', aoReceber);
  ws.on('pong', (d) => relatar('pong', { dados: d.toString('utf8') }));
  ws.on('close', (codigo) => relatar('fechado', { codigo }));
  ws.on('error', (e) => relatar('erro', { texto: String(e.message) }));
}

const comandos = {
  conectar,
  enviar: (c) => enviarMensagem(c.obj, c.texto ?? roteiro.texto_cifrado),
  enviar_claro: (c) => ws.send(c.texto),
  ping: (c) => ws.ping(c.dados ?? ''),
  soltar: () => {
    while (retidas.length) enviarMensagem(retidas.pop());
  },
  fechar: (c) => ws.close(c.codigo ?? 1000),
  sair: () => process.exit(0),
};

readline.createInterface({ input: process.stdin }).on('line', (linha) => {
  if (!linha.trim()) return;
  try {
    const c = JSON.parse(linha);
    comandos[c.cmd](c);
  } catch (e) {
    relatar('erro', { texto: 'comando: ' + e.message });
  }
});
process.stdin.on('end', () => process.exit(0));
relatar('pronto');
