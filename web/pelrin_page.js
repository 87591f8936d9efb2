// The browser's side of a Pelrin program shown in a page: the canvas the stand-in PC's monitor is
// drawn into, the keys typed while it has focus, full screen, downloads of saved pictures, files
// the user gives the program (for programs that take them), the loading bar and the status line.
// The page loads this file before the program; the program's display
// (pelrin/machine/display_page.cpp) calls it as `pelrinPage`.
var pelrinPage = (function () {
  'use strict';
  var canvas = null, context = null;
  var picture = null, pictureContext = null, pixels = null; // the frame at its own size
  var keys = [];
  var resized = false;
  var program = null;    // the program's Module (its file system once it runs)
  var fileFolder = null; // where files the user gives are written; null: the program takes none
  var filesGiven = 0;
  var files = [];        // their paths, oldest first, until the program takes them
  var page = {
    state: 'loading', // loading, running, ended, failed
    exitCode: null,
    firstFrameAt: null, // performance.now() of the first picture drawn
    frames: 0,          // pictures drawn
    downloads: []       // names of the pictures saved
  };

  // Keys with a code of their own and the extended keys (0, then the scan code).
  var codes = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  var scans = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79, PageUp: 73,
    PageDown: 81, Insert: 82, Delete: 83, F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65,
    F8: 66, F9: 67, F10: 68
  };
  var saveKey = 256;

  function element(id) { return document.getElementById(id); }

  function setStatus(text) {
    var line = element('pelrin-status');
    if (line) line.textContent = text;
  }

  function onKey(e) {
    if (e.key === 'Enter' && e.altKey) {
      if (!e.repeat) toggleFullScreen();
    } else if (e.key === 'F12') {
      if (!e.repeat) keys.push(saveKey);
    } else if (e.key in codes) {
      keys.push(codes[e.key]);
    } else if (e.key in scans) {
      keys.push(0, scans[e.key]);
    } else if (e.key.length === 1 && e.key.charCodeAt(0) < 128 && !e.ctrlKey && !e.metaKey) {
      keys.push(e.key.charCodeAt(0));
    } else {
      return; // the browser's own
    }
    e.preventDefault();
  }

  function toggleFullScreen() {
    var stage = element('pelrin-stage') || canvas;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
    canvas.focus();
  }

  function area() {
    // The canvas draws at the size it is shown, in device pixels.
    var ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    return (Math.min(w, 65535) << 16) | Math.min(h, 65535);
  }

  function draw(rgba, width, height, x, y, shownWidth, shownHeight) {
    if (!picture) {
      picture = document.createElement('canvas');
      pictureContext = picture.getContext('2d');
    }
    if (picture.width !== width || picture.height !== height || !pixels) {
      picture.width = width;
      picture.height = height;
      pixels = pictureContext.createImageData(width, height);
    }
    pixels.data.set(rgba);
    pictureContext.putImageData(pixels, 0, 0);
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.imageSmoothingEnabled = false; // sharp pixels at every size
    context.drawImage(picture, x, y, shownWidth, shownHeight);
    if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
    page.frames++;
    page.shown = { width: width, height: height, x: x, y: y, shownWidth: shownWidth, shownHeight: shownHeight };
    // A page that watches the program (its tests) sees every picture drawn.
    if (typeof window.pelrinObserver === 'function') window.pelrinObserver(context, page.shown);
  }

  function download(name, bytes) {
    var url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
    page.downloads.push(name);
  }

  // Files chosen or dropped by the user: read whole, each written into a folder of its own under
  // the program's folder (so every name stays the user's own), then offered to the program
  // together, in the order given.
  function giveFiles(list) {
    if (fileFolder === null || !list || list.length === 0) return;
    var chosen = Array.prototype.slice.call(list);
    Promise.all(chosen.map(function (file) {
      return file.arrayBuffer().then(function (bytes) { return { file: file, bytes: bytes }; },
                                     function (error) { return { file: file, error: error }; });
    })).then(function (read) {
      if (fileFolder === null) return; // the program ended meanwhile
      var paths = [], unread = [];
      read.forEach(function (r) {
        var name = (r.file.name || 'unnamed').replace(/\//g, '_');
        if (r.error) return unread.push(name);
        try {
          var folder = fileFolder + '/' + (++filesGiven);
          program.FS.mkdirTree(folder);
          program.FS.writeFile(folder + '/' + name, new Uint8Array(r.bytes));
          paths.push(folder + '/' + name);
        } catch (e) {
          unread.push(name);
        }
      });
      if (unread.length) setStatus('running; could not read ' + unread.join(', '));
      Array.prototype.push.apply(files, paths);
    });
  }

  function acceptFiles(folder) {
    if (typeof document === 'undefined' || !program || !program.FS) return false;
    var stage = element('pelrin-stage') || element('pelrin-canvas');
    if (!stage) return false;
    fileFolder = folder;
    var button = element('pelrin-open'), input = element('pelrin-files'), hint = element('pelrin-drop-hint');
    if (button && input) {
      button.hidden = false;
      button.addEventListener('click', function () { input.click(); });
      input.addEventListener('change', function () {
        giveFiles(input.files);
        input.value = ''; // the same file chosen again is given again
        if (canvas) canvas.focus();
      });
    }
    if (hint) hint.hidden = false;
    stage.addEventListener('dragover', function (e) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    });
    stage.addEventListener('drop', function (e) {
      e.preventDefault();
      giveFiles(e.dataTransfer.files);
      if (canvas) canvas.focus();
    });
    return true;
  }

  function open() {
    canvas = element('pelrin-canvas');
    context = canvas && canvas.getContext('2d', { alpha: false });
    if (!context) return false;
    canvas.addEventListener('keydown', onKey);
    canvas.addEventListener('mousedown', function () { canvas.focus(); });
    window.addEventListener('resize', function () { resized = true; });
    document.addEventListener('fullscreenchange', function () { resized = true; canvas.focus(); });
    var full = element('pelrin-fullscreen'), save = element('pelrin-save');
    if (full) full.addEventListener('click', toggleFullScreen);
    if (save) save.addEventListener('click', function () { keys.push(saveKey); canvas.focus(); });
    canvas.focus();
    return true;
  }

  // The settings of the program's Module: output, loading, its end.
  function module() {
    program = {
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
      setStatus: function (text) {
        // "Downloading data... (loaded/total)" while the pictures and the font come in.
        var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
        var bar = element('pelrin-loading');
        if (m && bar) {
          bar.max = Number(m[2]);
          bar.value = Number(m[1]);
        }
        if (page.state === 'loading' && text) setStatus('loading: ' + text.replace(/\.\.\..*$/, ''));
      },
      monitorRunDependencies: function (left) {
        var bar = element('pelrin-loading');
        if (left === 0 && bar) bar.value = bar.max;
      },
      onRuntimeInitialized: function () {
        page.state = 'running';
        var bar = element('pelrin-loading');
        if (bar) bar.hidden = true;
        setStatus('running');
      },
      onExit: end,
      onAbort: function (what) { page.fail(String(what)); }
    };
    return program;
  }

  page.there = function () { return typeof document !== 'undefined' && !!element('pelrin-canvas'); };
  page.open = open;
  page.area = area;
  page.draw = draw;
  page.takeKey = function () { return keys.length ? keys.shift() : -1; };
  page.takeResized = function () { var r = resized; resized = false; return r; };
  page.download = download;
  page.acceptFiles = acceptFiles;
  page.nextFile = function () { return files.length ? files[0] : null; };
  page.takeFile = function () { return files.shift(); };
  page.module = module;
  page.setStatus = setStatus;
  // A program that ended takes no more files.
  function stopTakingFiles() {
    fileFolder = null;
    ['pelrin-open', 'pelrin-drop-hint'].forEach(function (id) { if (element(id)) element(id).hidden = true; });
  }
  function end(code) {
    if (page.state === 'ended' || page.state === 'failed') return;
    stopTakingFiles();
    page.state = 'ended';
    page.exitCode = code;
    setStatus('ended with code ' + code);
  }
  // An uncaught error of the page: the program's exit (which leaves a wait by throwing) or a fault.
  page.fail = function (why, error) {
    if (error && error.name === 'ExitStatus') return end(error.status);
    if (page.state === 'ended' || page.state === 'failed') return;
    stopTakingFiles();
    page.state = 'failed';
    setStatus('failed: ' + why);
  };
  return page;
})();
