#!/usr/bin/env bash
# Creates a demo database with a large generated catalogue, for the stock search benchmark.
# Never part of the default demo database.
#
#   db/create-catalogue.sh <database> [goods] [UTF8|WIN1251]
#
# <database> as for create-db.sh (an existing file is never overwritten); goods defaults to
# 100000. The same count always gives the same database: every choice comes from a fixed seed.
#
# What is generated (keys above every demo key):
#   - 10 stock group roots with 300 groups, 20 menu groups with 400 dishes (class 1) and
#     1000 packaging items (class 2), which no stock search may list;
#   - the goods, named "<kind> <brand> <quality> <size>": 5 kinds, each in a fifth of the goods
#     (a kind word such as "Печиво" hits 20 % of them), 100 brands, each in 1 % ("Барін" hits
#     1 %), 20 qualities, 10 sizes. Every brand appears with every kind;
#   - codes "100001"... and unique 13-digit barcodes "484..." with valid check digits; extra
#     barcodes "485..." for about a tenth of the goods;
#   - every 50th item sold by weight (2 %): no barcode, the scale code 5000 + i div 50 in CODE1,
#     found by the weight barcode "29" + the 5-digit code + 6 digits;
#   - stock movements of 1 to 3 batches for about 60 % of the goods in depot 1 (the demo
#     terminal's depot), and for about 10 % in depot 2;
#   - one inventory of today in depot 1 (key 950000) with 2000 rows (fewer when the catalogue
#     has less than about 3400 goods).
# Names, codes and barcodes follow from an item's number i: item i has key 100000 + i, code
# 100000 + i, kind i mod 5, brand (i div 5) mod 100, quality (i div 500) mod 20, size
# (i div 10000) mod 10, barcode "484" + i in 9 digits + check digit.
set -euo pipefail

usage() {
  echo "usage: $0 <database> [goods] [UTF8|WIN1251]" >&2
  exit 2
}

[ $# -ge 1 ] && [ $# -le 3 ] || usage
db=$1
goods=${2:-100000}
charset=${3:-UTF8}
[[ "$goods" =~ ^[0-9]+$ ]] && [ "$goods" -ge 2000 ] && [ "$goods" -le 4000000 ] || {
  echo "$0: goods must be a number from 2000 to 4000000 (the scale codes have five digits)" >&2
  exit 2
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script=$(mktemp --suffix=.sql)
trap 'rm -f "$script"' EXIT
cat >"$script" <<EOF
SET TERM ^ ;

/* The n-th word of a list of words padded to 12 characters. */
CREATE PROCEDURE GEN_WORD (LIST VARCHAR(2000), N INTEGER) RETURNS (WORD VARCHAR(12))
AS
BEGIN
  WORD = TRIM(SUBSTRING(LIST FROM N * 12 + 1 FOR 12));
  SUSPEND;
END^

/* A 13- or 8-digit code with its EAN check digit. */
CREATE PROCEDURE GEN_EAN (DIGITS VARCHAR(12)) RETURNS (CODE VARCHAR(13))
AS
DECLARE VARIABLE K INTEGER;
DECLARE VARIABLE S INTEGER = 0;
DECLARE VARIABLE L INTEGER;
BEGIN
  L = CHAR_LENGTH(DIGITS);
  K = 1;
  WHILE (K <= L) DO
  BEGIN
    /* from the right: the last digit weighs 3 */
    S = S + CAST(SUBSTRING(DIGITS FROM K FOR 1) AS INTEGER) * IIF(MOD(L - K, 2) = 0, 3, 1);
    K = K + 1;
  END
  CODE = DIGITS || MOD(10 - MOD(S, 10), 10);
  SUSPEND;
END^

EXECUTE BLOCK AS
DECLARE VARIABLE N INTEGER = $goods;
DECLARE VARIABLE I INTEGER;
DECLARE VARIABLE J INTEGER;
DECLARE VARIABLE B INTEGER;
DECLARE VARIABLE BATCHES INTEGER;
DECLARE VARIABLE SEED BIGINT = 20240601;
DECLARE VARIABLE R DOUBLE PRECISION;
DECLARE VARIABLE KEYREM INTEGER = 1000000;
DECLARE VARIABLE ITEM INTEGER;
DECLARE VARIABLE GRP INTEGER;
DECLARE VARIABLE NAME VARCHAR(250);
DECLARE VARIABLE BARCODE VARCHAR(50);
DECLARE VARIABLE CODE VARCHAR(50);
DECLARE VARIABLE WEIGHT SMALLINT;
DECLARE VARIABLE PRICE NUMERIC(15,3);
DECLARE VARIABLE COST NUMERIC(15,3);
DECLARE VARIABLE QTY NUMERIC(15,3);
DECLARE VARIABLE KINDS VARCHAR(2000) =
  'Печиво      Напій       Крупа       Соус        Консерва    ';
DECLARE VARIABLE FIRSTS VARCHAR(2000) =
  'Ба          Ве          Го          Ду          Ле          Мі          Но          Ри          Со          Ту          ';
DECLARE VARIABLE SECONDS VARCHAR(2000) =
  'рін         лос         тан         мек         зор         дал         пух         кіт         сам         вер         ';
DECLARE VARIABLE QUALITIES VARCHAR(2000) =
  'класичний   домашній    вершковий   легкий      міцний      ніжний      хрусткий    ароматний   дитячий     святковий   фермерський гірський    лісовий     медовий     пряний      солодкий    кислий      копчений    вітамінний  золотий     ';
DECLARE VARIABLE SIZES VARCHAR(2000) =
  '100 г       200 г       250 г       400 г       500 г       0,5 л       1 л         1,5 л       1 кг        2 кг        ';
DECLARE VARIABLE W1 VARCHAR(12);
DECLARE VARIABLE W2 VARCHAR(12);
DECLARE VARIABLE W3 VARCHAR(12);
DECLARE VARIABLE W4 VARCHAR(12);
DECLARE VARIABLE W5 VARCHAR(12);
BEGIN
  /* Stock groups: 10 roots, 300 groups; menu groups; packaging. */
  I = 0;
  WHILE (I < 10) DO
  BEGIN
    INSERT INTO COMMODITYTREE (IDKEY, IDPARENT, TEXT, IDACTIVE, IDCLASS)
    VALUES (100000 + :I, NULL, 'Відділ ' || (:I + 1), 0, 0);
    I = I + 1;
  END
  I = 0;
  WHILE (I < 300) DO
  BEGIN
    INSERT INTO COMMODITYTREE (IDKEY, IDPARENT, TEXT, IDACTIVE, IDCLASS)
    VALUES (100100 + :I, 100000 + MOD(:I, 10), 'Група ' || (:I + 1), 0, 0);
    I = I + 1;
  END
  I = 0;
  WHILE (I < 20) DO
  BEGIN
    INSERT INTO COMMODITYTREE (IDKEY, IDPARENT, TEXT, IDACTIVE, IDCLASS)
    VALUES (100500 + :I, 10, 'Меню ' || (:I + 1), 0, 1);
    I = I + 1;
  END

  /* Goods. */
  I = 1;
  WHILE (I <= N) DO
  BEGIN
    SELECT WORD FROM GEN_WORD(:KINDS, MOD(:I, 5)) INTO :W1;
    SELECT WORD FROM GEN_WORD(:FIRSTS, MOD(:I / 5, 100) / 10) INTO :W2;
    SELECT WORD FROM GEN_WORD(:SECONDS, MOD(:I / 5, 10)) INTO :W3;
    SELECT WORD FROM GEN_WORD(:QUALITIES, MOD(:I / 500, 20)) INTO :W4;
    SELECT WORD FROM GEN_WORD(:SIZES, MOD(:I / 10000, 10)) INTO :W5;
    NAME = W1 || ' ' || W2 || W3 || ' ' || W4 || ' ' || W5;
    WEIGHT = IIF(MOD(I, 50) = 0, 1, 0);
    IF (WEIGHT = 1) THEN
    BEGIN
      CODE = 5000 + I / 50;
      BARCODE = NULL;
    END
    ELSE
    BEGIN
      CODE = 100000 + I;
      SELECT CODE FROM GEN_EAN('484' || LPAD(:I, 9, '0')) INTO :BARCODE;
    END
    SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
    PRICE = 10 + MOD(SEED / 65536, 50000) / 100.0;
    COST = PRICE * 0.75;
    GRP = 100100 + MOD(I * 7, 300);
    INSERT INTO COMMODITY (IDKEY, IDCOMMODITYTREE, IDCLASS, CODE1, CODE2, TEXT, BARCODE,
      SALEPRICES, SALEPRICES1, SALEPRICES2, DELIVERYPRICE, IDMEASURE, IDCURRENCY, IDSUPPLIER,
      CCOL7, AWEIGHT, IDCOLOR)
    VALUES (100000 + :I, :GRP, 0, :CODE, 'Г-' || :I, :NAME, :BARCODE, :PRICE, :PRICE, :PRICE,
      :COST, IIF(:WEIGHT = 1, 'кг', 'шт'), 'UAH', 1 + MOD(:I, 2), :WEIGHT, 1, 0);

    /* an extra barcode for about a tenth */
    SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
    IF (WEIGHT = 0 AND MOD(SEED / 65536, 100) < 10) THEN
    BEGIN
      SELECT CODE FROM GEN_EAN('485' || LPAD(:I, 9, '0')) INTO :CODE;
      INSERT INTO COMMODITY_BARCODE (IDKEY, IDCOMMODITY, BARCODE) VALUES (100000 + :I, 100000 + :I, :CODE);
    END

    /* stock of depot 1 for about 60 %, of depot 2 for about 10 % */
    J = 1;
    WHILE (J <= 2) DO
    BEGIN
      SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
      IF (MOD(SEED / 65536, 100) < IIF(J = 1, 60, 10)) THEN
      BEGIN
        SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
        BATCHES = 1 + MOD(SEED / 65536, 3);
        B = 0;
        WHILE (B < BATCHES) DO
        BEGIN
          SEED = MOD(SEED * 1103515245 + 12345, 2147483648);
          KEYREM = KEYREM + 1;
          INSERT INTO REMAINDER_QUICK (IDKEY, IDCOMMODITY, IDDEPOT, IDDATE, QUANTITY_REM,
            COSTPRICE, SALEPRICE, USEBYDATE, IDCOLOR, BARCODE, PARAM1, PARAM2)
          VALUES (:KEYREM, 100000 + :I, :J, CURRENT_DATE - 1 - MOD(:SEED / 65536, 60),
            1 + MOD(:SEED / 256, 40), :COST + :B, :PRICE + :B,
            IIF(:B = 0, NULL, CURRENT_DATE + 10 * :B), MOD(:B, 6), :BARCODE,
            IIF(:B = 0, NULL, 'Партія ' || :B), IIF(:WEIGHT = 1, 1 + MOD(:SEED / 256, 40), NULL));
          B = B + 1;
        END
      END
      J = J + 1;
    END
    I = I + 1;
  END

  /* Dishes and packaging with the same words: the searches must leave them out. */
  I = 1;
  WHILE (I <= 1400) DO
  BEGIN
    SELECT WORD FROM GEN_WORD(:FIRSTS, MOD(:I, 100) / 10) INTO :W2;
    SELECT WORD FROM GEN_WORD(:SECONDS, MOD(:I, 10)) INTO :W3;
    INSERT INTO COMMODITY (IDKEY, IDCOMMODITYTREE, IDCLASS, CODE1, TEXT, BARCODE, SALEPRICES,
      DELIVERYPRICE, IDMEASURE, IDCURRENCY, CCOL7)
    VALUES (8000000 + :I, IIF(:I <= 400, 100500 + MOD(:I, 20), 100100),
      IIF(:I <= 400, 1, 2), 800000 + :I,
      IIF(:I <= 400, 'Страва ', 'Пакет ') || :W2 || :W3, NULL, 50, 10, 'шт', 'UAH', '0');
    I = I + 1;
  END

  /* A large inventory of today: the first 2000 goods with stock in depot 1. */
  INSERT INTO INVENTORY (IDKEY, IDPARENT, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, RATEAMOUNT,
    DESCRIPTION, USERNAME, IDDEPOT, IDSAVE)
  VALUES (950000, 950000, 1, CURRENT_DATE, 'ІН-950000', 'UAH', 1, 'Повна інвентаризація',
    'Петро Бондар', 1, 0);
  I = 0;
  FOR SELECT R.IDCOMMODITY, MIN(R.SALEPRICE), SUM(R.QUANTITY_REM), C.BARCODE
      FROM REMAINDER_QUICK R INNER JOIN COMMODITY C ON C.IDKEY = R.IDCOMMODITY
      WHERE R.IDDEPOT = 1 AND R.IDKEY > 1000000
      GROUP BY R.IDCOMMODITY, C.BARCODE
      ORDER BY R.IDCOMMODITY
      ROWS 2000
      INTO :ITEM, :PRICE, :QTY, :BARCODE DO
  BEGIN
    I = I + 1;
    INSERT INTO INVENTORYDATA (IDKEY, IDINVENTORY, IDCOMMODITY, IDSCHEME, IDMEASURE, COSTPRICE,
      SALEPRICE, IDCOLOR, BARCODE, QUANTITY, QUANTITYINDEPOT, LASTCREATE)
    VALUES (950000 + :I, 950000, :ITEM, 67, 'шт', 0, :PRICE, 0, :BARCODE, :QTY,
      :QTY + MOD(:I, 3) - 1, CURRENT_TIMESTAMP);
  END
  UPDATE INVENTORY INV SET INV.SALEAMOUNT = (SELECT SUM(D.SALEPRICE * D.QUANTITYINDEPOT)
    FROM INVENTORYDATA D WHERE D.IDINVENTORY = INV.IDKEY) WHERE INV.IDKEY = 950000;
END^

DROP PROCEDURE GEN_EAN^
DROP PROCEDURE GEN_WORD^
ALTER SEQUENCE DOCUMENTGEN RESTART WITH 2000000^
ALTER SEQUENCE GLOBALGEN RESTART WITH 2000000^
COMMIT^

/* The optimizer's figures for the indexes, now that the tables are full. */
EXECUTE BLOCK AS
DECLARE VARIABLE NAME VARCHAR(63);
BEGIN
  FOR SELECT TRIM(RDB\$INDEX_NAME) FROM RDB\$INDICES WHERE COALESCE(RDB\$SYSTEM_FLAG, 0) = 0
      INTO :NAME DO
    EXECUTE STATEMENT 'SET STATISTICS INDEX "' || NAME || '"';
END^
SET TERM ; ^
COMMIT;
EOF

"$here/create-db.sh" "$db" "$charset" "$script"
