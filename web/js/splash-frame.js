// Written by tools/web/record-splash-frame.mjs: the game's first frame (the splash) as the module
// draws it; js/main.js draws it before the module has started.
export const SPLASH_FRAME = {
  images: [[1,"assets/images/ui/splashBg.svg"],[2,"assets/images/ui/logo.svg"],[3,"assets/images/ui/loadingBarFrame.svg"],[4,"assets/images/ui/loadingBar.svg"]],
  texts: [[1,{"text":"LOADING","font":"sans-serif","size":26,"bold":true,"color":4294956122,"align":1,"boxW":360,"boxH":0,"changing":false}]],
  count: 7,
  commands: [0,1,0,0,1,0,0,1,1,1,1,0,0,0,1708,960,0,0,1,0,0,0,0,0,0,1,0,0,1,404,170,1,1,1,1,0,0,0,900,300,0,0,2,0,0,0,0,0,3,1,0,0,1,404,170,0.5,1,1,1,0,0,0,900,300,0,0,0,0,0,0,0,0,4,1,0,0,1,404,170,0.5,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,1,674,640,1,1,1,1,0,0,0,360,44,0,0,3,0,0,0,0,0,0,0,0,0,1,691,650,1,1,1,1,0,0,0,325,24,0,0,4,0,0,0,0,0,2,1,0,0,1,674,700,1,1,1,1,0,0,0,360,31.2,0,0,1,0,0,0,0,0],
};
