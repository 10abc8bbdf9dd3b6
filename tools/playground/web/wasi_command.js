// A WASI command run to its end in memory: its arguments, standard input
// as bytes, standard output and error (and descriptor 3 when asked for)
// gathered as bytes. Only what the page's programs call is offered; every
// other call fails with ENOSYS, and no file, clock or network is reached.
//
//   runWasiCommand(module, {args, stdin, wantFd3})
//     -> Promise<{status, stdout, stderr, fd3, fd3Parts}>
//                                 (fd3 and fd3Parts null unless asked for)
//
// stdin is a Uint8Array, or an array of them read one after the other;
// fd3Parts is descriptor 3's bytes as an array of that kind, so that a
// trace of megabytes goes on as another command's input uncopied.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_NOSYS = 52;
const ERRNO_SPIPE = 70;
const FILETYPE_REGULAR_FILE = 4;
const ALL_RIGHTS = 0xffffffffffffffffn;

// Thrown by proc_exit to leave the command from any depth.
class CommandExit {
  constructor(status) {
    this.status = status;
  }
}

// Bytes gathered from one descriptor's writes, in blocks that are never
// copied again as more come (each twice the last, up to 4 MiB), joined
// once at the end.
class Gathered {
  constructor() {
    this.blocks = [];
    this.filled = 0; // of the last block
  }

  take(memory, pointer, length) {
    while (length > 0) {
      let last = this.blocks[this.blocks.length - 1];
      if (!last || this.filled === last.length) {
        last = new Uint8Array(Math.max(length, Math.min(1 << 22, 1 << (16 + this.blocks.length))));
        this.blocks.push(last);
        this.filled = 0;
      }
      const taken = Math.min(length, last.length - this.filled);
      last.set(new Uint8Array(memory.buffer, pointer, taken), this.filled);
      this.filled += taken;
      pointer += taken;
      length -= taken;
    }
  }

  // The bytes as the blocks hold them, the last cut to what it holds.
  parts() {
    return this.blocks.map((block, k) => (k === this.blocks.length - 1 ? block.subarray(0, this.filled) : block));
  }

  bytes() {
    const parts = this.parts();
    if (parts.length <= 1) return parts[0] ?? new Uint8Array(0);
    const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole;
  }
}

export async function runWasiCommand(module, { args = ["command"], stdin = new Uint8Array(0), wantFd3 = false } = {}) {
  let memory = null;
  const inputParts = Array.isArray(stdin) ? stdin : [stdin];
  const inputSize = inputParts.reduce((sum, part) => sum + part.length, 0);
  let part = 0;
  let readAt = 0; // in that part
  const outputs = { 1: new Gathered(), 2: new Gathered() };
  if (wantFd3) outputs[3] = new Gathered();
  const encodedArgs = args.map((arg) => new TextEncoder().encode(`${arg}\0`));

  // Made again only when the memory has grown (its buffer is then new).
  let dataView = null;
  const view = () => (dataView?.buffer === memory.buffer ? dataView : (dataView = new DataView(memory.buffer)));
  const bytesAt = (pointer, length) => new Uint8Array(memory.buffer, pointer, length);
  const isOpen = (fd) => fd === 0 || fd in outputs;

  // Fills the buffer from standard input; the bytes put there.
  function readInto(pointer, length) {
    let taken = 0;
    while (taken < length && part < inputParts.length) {
      const from = inputParts[part];
      const count = Math.min(length - taken, from.length - readAt);
      bytesAt(pointer + taken, count).set(from.subarray(readAt, readAt + count));
      taken += count;
      readAt += count;
      if (readAt === from.length) {
        ++part;
        readAt = 0;
      }
    }
    return taken;
  }

  const wasi = {
    args_sizes_get(countPointer, sizePointer) {
      view().setUint32(countPointer, encodedArgs.length, true);
      view().setUint32(sizePointer, encodedArgs.reduce((sum, arg) => sum + arg.length, 0), true);
      return ERRNO_SUCCESS;
    },
    args_get(argvPointer, bufferPointer) {
      let at = bufferPointer;
      encodedArgs.forEach((arg, k) => {
        view().setUint32(argvPointer + 4 * k, at, true);
        bytesAt(at, arg.length).set(arg);
        at += arg.length;
      });
      return ERRNO_SUCCESS;
    },
    environ_sizes_get(countPointer, sizePointer) {
      view().setUint32(countPointer, 0, true);
      view().setUint32(sizePointer, 0, true);
      return ERRNO_SUCCESS;
    },
    environ_get() {
      return ERRNO_SUCCESS;
    },
    fd_read(fd, iovs, count, readPointer) {
      if (fd !== 0) return ERRNO_BADF;
      let total = 0;
      for (let k = 0; k < count; ++k) {
        const length = view().getUint32(iovs + 8 * k + 4, true);
        const taken = readInto(view().getUint32(iovs + 8 * k, true), length);
        total += taken;
        if (taken < length) break;
      }
      view().setUint32(readPointer, total, true);
      return ERRNO_SUCCESS;
    },
    fd_write(fd, iovs, count, writtenPointer) {
      const gathered = outputs[fd];
      if (!gathered) return ERRNO_BADF;
      let total = 0;
      for (let k = 0; k < count; ++k) {
        const length = view().getUint32(iovs + 8 * k + 4, true);
        gathered.take(memory, view().getUint32(iovs + 8 * k, true), length);
        total += length;
      }
      view().setUint32(writtenPointer, total, true);
      return ERRNO_SUCCESS;
    },
    // Every descriptor is a file that takes every write whole, as a
    // regular file does.
    fd_fdstat_get(fd, pointer) {
      if (!isOpen(fd)) return ERRNO_BADF;
      const stat = view();
      stat.setUint8(pointer, FILETYPE_REGULAR_FILE);
      stat.setUint16(pointer + 2, 0, true);
      stat.setBigUint64(pointer + 8, ALL_RIGHTS, true);
      stat.setBigUint64(pointer + 16, ALL_RIGHTS, true);
      return ERRNO_SUCCESS;
    },
    fd_fdstat_set_flags(fd) {
      return isOpen(fd) ? ERRNO_SUCCESS : ERRNO_BADF;
    },
    // Standard input's size is its bytes', so that a program can read it
    // into one buffer; the outputs' is 0.
    fd_filestat_get(fd, pointer) {
      if (!isOpen(fd)) return ERRNO_BADF;
      bytesAt(pointer, 64).fill(0);
      view().setUint8(pointer + 16, FILETYPE_REGULAR_FILE);
      if (fd === 0) view().setBigUint64(pointer + 32, BigInt(inputSize), true);
      return ERRNO_SUCCESS;
    },
    fd_seek(fd) {
      return isOpen(fd) ? ERRNO_SPIPE : ERRNO_BADF;
    },
    fd_close(fd) {
      return isOpen(fd) ? ERRNO_SUCCESS : ERRNO_BADF;
    },
    fd_prestat_get() {
      return ERRNO_BADF;
    },
    fd_prestat_dir_name() {
      return ERRNO_BADF;
    },
    proc_exit(status) {
      throw new CommandExit(status);
    },
  };
  const imports = new Proxy(wasi, {
    get: (target, name) => target[name] ?? (() => ERRNO_NOSYS),
  });

  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: imports });
  memory = instance.exports.memory;
  let status = 0;
  try {
    instance.exports._start();
  } catch (end) {
    if (!(end instanceof CommandExit)) throw end;
    status = end.status;
  }
  // Descriptor 3 is joined only if it is asked for as one array.
  let fd3 = null;
  return {
    status,
    stdout: outputs[1].bytes(),
    stderr: outputs[2].bytes(),
    get fd3() {
      if (wantFd3 && !fd3) fd3 = outputs[3].bytes();
      return fd3;
    },
    fd3Parts: wantFd3 ? outputs[3].parts() : null,
  };
}
