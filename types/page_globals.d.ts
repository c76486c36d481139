// What the page script and the browser tests' helpers find on `window` beyond
// the DOM: the hosts' token-store channels, the tests' binding and request
// record, and the QR encoder that a private build packs in front of the page
// script.

interface Window {
  /** WebKitGTK (Linux host): message handlers whose postMessage gives the reply. */
  webkit?: { messageHandlers?: { tokenStore?: { postMessage(message: object): unknown } } };
  /** WebView2 (Windows host): web messages; replies come as message events. */
  chrome?: {
    webview?: {
      postMessage(message: object): void;
      addEventListener(type: 'message', listener: (e: { data: unknown }) => void): void;
    };
  };
  /** The browser tests' token store, exposed to the page by the harness. */
  __kestranTokenStore?: (message: object) => Promise<object>;
  /**
   * The requests the page has sent through fetch, recorded by the browser
   * tests' harness: `open` counts the steps still on their way (the answer,
   * then the reading of its body).
   */
  __kestranRequests?: { method: string; url: string; status: number; open: number }[];
}

/** qrcode-generator's encoder, present only in a private build. */
declare const qrcode: {
  (typeNumber: number, errorCorrectionLevel: 'L' | 'M' | 'Q' | 'H'): {
    addData(data: string, mode?: string): void;
    make(): void;
    getModuleCount(): number;
    isDark(row: number, col: number): boolean;
  };
  stringToBytes: (text: string) => number[];
  stringToBytesFuncs: Record<string, (text: string) => number[]>;
};

/** Keccak-256 of @noble/hashes, packed after the page script in every build. */
declare function keccak256(bytes: Uint8Array): Uint8Array;
