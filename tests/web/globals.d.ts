// What the tests read in a page, inside the functions they run there: the
// page's own window.textscreen (page.js), its elements as the tests know
// them, and the tests' scratch values.
declare var textscreen: any;
declare var run: any;
interface Window {
  lastAttributes?: string;
  seenLooks?: Set<number>;
  lookCheck?: any;
  run?: any;
}
interface Document {
  getElementById(elementId: 'screen'): HTMLCanvasElement;
  getElementById(elementId: string): HTMLElement;
}
interface HTMLCanvasElement {
  getContext(contextId: '2d', options?: CanvasRenderingContext2DSettings): CanvasRenderingContext2D;
}
