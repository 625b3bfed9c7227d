#!/usr/bin/env node
// Prints numbered events as fast as the pipe takes them, forever.
let n = 0;
const chunk = () => {
  let s = '';
  for (let i = 0; i < 1000; i++) s += `{"type":"info","n":${n++},"pid":${process.pid}}\n`;
  return s;
};
const pump = () => { while (process.stdout.write(chunk())); process.stdout.once('drain', pump); };
pump();
